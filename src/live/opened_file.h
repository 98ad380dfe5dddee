// A bank or a single-cycle sound file that kalvox-live is started on
// opens as the description that makes it: text the musician has not
// saved anywhere yet, which a save puts in a new description file and
// never in the file it was made from.
#pragma once

#include <string>
#include <vector>

struct opened_file {
  std::string from;  // the bank or sound file as named; empty: a description
  std::string text;
  // What the description cannot make again exactly, a sentence each.
  std::vector<std::string> losses;
};

// True with o.from empty for a file to be read as a description (or one
// not there yet); true with the description made for a bank (by what it
// holds) or a file named as one or as sound; false with why it cannot be.
bool open_file(const std::string& path, opened_file& o, std::string& why);
