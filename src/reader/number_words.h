// Number words: 0 for a valid number, -1 when out of range, -2 when the word
// is not a number as a whole. The value is stored whatever the result.
#pragma once

#include <string>

struct run_context;

int aconvi(const char* word, int* result);
int aconvd(const char* word, double* result);

// A statement's number word; any word that is not one ends the run with
// the statement's own message for it, at the statement's line.
int int_word(run_context& m, const char* word, const char* bad);
double real_word(run_context& m, const char* word, const char* bad);

// Ends the run with msg for a number word outside its range, which the
// hint states ("the range is 0 to 127").
[[noreturn]] void refuse_range(run_context& m, const char* word, const char* msg,
                               const std::string& range);
