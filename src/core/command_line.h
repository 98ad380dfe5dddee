// What kalvox, kalvox-bank and kalvox-live answer alike: their help and
// their version, asked for with one argument alone, and a command line
// that is wrong.
#pragma once

#include <cstdio>
#include <string>

enum class self_question { none, help, version };

// -h or --help asks for the help, --version for the version, either as the
// one and only argument; any other command line asks neither.
self_question asked_of_itself(int argc, char** argv);

// Whether the word is -h, --help or --version, wherever it stands.
bool asks_of_itself(const char* word);

// The lines of a help's options that tell of -h, --help and --version.
extern const char* const self_questions_help;

// "program 1.0.0", and a line end.
std::string version_line(const char* program);

// "program: what is wrong", then the usage, on err. Returns 2, the status
// of a wrong command line.
int wrong_command_line(const char* program, const std::string& what, const std::string& usage,
                       std::FILE* err);

// One answer on out, flushed: 0, or 1 when out could not take it all.
int answered(const std::string& text, std::FILE* out);
