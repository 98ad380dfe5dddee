// The description as statements: one line at a time, split into words that
// stay in static buffers until the next line is read.
#pragma once

struct run_context;

constexpr int line_size = 120;  // a read returns at most 119 characters
constexpr int max_words = 8;

extern char line[line_size];
extern char arg1[line_size], arg2[line_size], arg3[line_size], arg4[line_size];
extern char arg5[line_size], arg6[line_size], arg7[line_size], arg8[line_size];
extern char* argsv[max_words];
extern int argc;

// Points argsv at the word buffers; done once before the first read.
void set_argsv();

// Which word of the statement (1..8) a word buffer is; 0 for none.
int word_number(const char* word);

// 1 when a statement has been read, 0 at the end of the description; a
// read error ends the run with the line form of the error exit.
int get_input(run_context& m);
