// The bank under construction lives in a temporary file beside its final
// name: <name>.s1m is replaced only by a complete bank.
#pragma once

struct run_context;

// Creates the temporary file into s1m_fp for the bank of the "file"
// statement's name; fails with the line of the first "voice" statement,
// as creating the bank itself would.
void open_bank(run_context& m, const char* name);

// Puts the finished bank on the disk and closes it, still under its
// temporary name.
void finish_bank(run_context& m);
