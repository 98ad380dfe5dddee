// The bank under construction lives in a temporary file beside its final
// name: <name>.s1m is replaced only by a complete bank.
#pragma once

#include <string>

struct run_context;

// Creates the temporary file into s1m_fp; fails with the line of the first
// "voice" statement, as creating the bank itself would.
void open_bank(run_context& m, const std::string& s1m_name);

// Closes the finished bank and moves it over <name>.s1m.
void commit_bank(run_context& m);
