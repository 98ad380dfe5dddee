// The text of a description as describe writes it: statements, comments
// kept within the 119 characters kalvox reads as one line, and numbers in
// the forms kalvox reads back to the value they were written for.
#pragma once

#include <string>
#include <vector>

// A level in dB to six decimals and a phase to eight: a harmonic at full
// scale is then off by less than a hundredth of a 16-bit step. Each as
// kalvox reads it back from the text written for it.
double written_level(double db);
// A fraction of a cycle in [0, 1): one that rounds up to a whole turn is 0.
double written_phase(double phase);

// The statement "keyword number level phase", a harmonic's or an offset's,
// with its level and phase written as above.
void append_harmonic(std::string& out, const char* keyword, std::size_t number, double db,
                     double phase);

// Comment lines, "# " and the words, broken between words so that no line
// passes 100 characters; a word longer than that is cut.
void append_comment(std::string& out, const std::string& text);

// Text from a bank or a file name, safe in a comment: printable ASCII as it
// is, anything else as \xNN.
std::string shown(const std::string& text);

// 1, 2, 3, 7 and 10 to 12 as "1-3, 7, 10-12".
std::string number_ranges(const std::vector<int>& ascending);

// A number in a comment or a message, as printf writes it by format.
std::string decimal(const char* format, double v);

// A path's last part without its extension: "pack/saw.wav" gives "saw".
std::string file_stem(const std::string& path);

// A name as the file statement takes it: at most eight letters, digits,
// '-' and '_' (any other byte made '_'), and not "init", which names the
// template.
std::string file_statement_name(const std::string& name, const char* fallback);

// A description as describe makes it, in the pieces it was made in (a
// bank's description may run to megabytes, and is written piece by piece
// rather than copied whole once more), and what it could not say exactly.
struct description {
  std::vector<std::string> pieces;
  // Each a sentence, as the description's comments say it, for standard
  // error.
  std::vector<std::string> losses;

  std::string text() const;
};
