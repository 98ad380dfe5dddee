// The header of a description: one "file" statement, then any "option"s.
#pragma once

struct run_context;

constexpr int file_name_size = 9;  // at most 8 characters and the end

// Reads the header; returns with the log open, the options set, the file
// statement's name in name and the first "voice" statement not yet handled.
void get_opts_fname(run_context& m, char* name);

void file_proc(run_context& m, char* name);
void option_proc(run_context& m);
