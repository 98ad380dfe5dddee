// File names made from text that a description or a bank holds: a voice's
// name becomes a plot script's, a sample's a WAV file's. Such text is
// anybody's, and must never lead out of the folder it is written in.
#pragma once

#include <string>

// Whether name is one entry of the folder it is given in: not empty, no
// "/", and neither "." nor "..".
bool stays_in_folder(const std::string& name);

// The text as a file name of letters, digits, "-" and "_" alone, every
// other byte a "_"; fallback for empty text.
std::string safe_file_name(const std::string& text, const char* fallback);

// Whether name is longer than ending and ends in it, in any case: the
// ending that says what a file is, as musicians type it (".WAV").
bool ends_in(const std::string& name, const std::string& ending);
