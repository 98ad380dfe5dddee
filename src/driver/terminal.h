// Diagnostics on standard error, in the form compilers use and editors
// jump to: "description:line:column: error: message", then "note:" lines.
#pragma once

#include "core/diagnostics.h"
#include "core/file_io.h"

struct terminal {
  out_file err;
  const char* description = "kalvox";  // as named on the command line
};

// Writes one diagnostic to the terminal's standard error; a terminal that
// cannot take it changes nothing else of the run.
void show_on_terminal(void* to, const diagnostic& d);
