// kalvox-live's command line: the description the page opens with, the
// port, and the bounds of every render.
#pragma once

#include <cstdio>
#include <string>

#include "live/live_render.h"

struct live_options {
  std::string description;  // the file the page opens with; empty: none
  int port = 0;             // 0: any free port
  render_budget budget;
};

// Reads the command line into o. Returns -1 when the server is to start;
// otherwise the exit status once answered: the help or the version on out
// (0), or what is wrong with the command line, and the usage, on err (2).
int read_command_line(int argc, char** argv, live_options& o, std::FILE* out, std::FILE* err);
