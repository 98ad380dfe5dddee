#pragma once

struct run_context;

// Reads the header; returns with the log open, the options set, the file
// statement's name in name and the first "voice" statement not yet handled.
void get_opts_fname(run_context& m, char* name);
