// The header of a description: one "file" statement, then any "option"s.
#pragma once

struct run_context;

constexpr int file_name_size = 9;  // at most 8 characters and the end

// "file" name: names the bank and opens the log.
void file_proc(run_context& m, char* name);

// "option" word [value]
void option_proc(run_context& m);
