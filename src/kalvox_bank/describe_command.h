// kalvox-bank describe: a bank made back into the description that makes
// it, or single-cycle sound files made into the description of a
// band-limited bank. The description is made whole before any of it is
// written: on standard output, or into a file put in its place whole,
// never over a file it describes.
#pragma once

#include <cstdio>
#include <string>

// argv[1] is "describe". The exit status: 0 done (what could not be
// described exactly is listed on err), 1 refused or failed (one message on
// err, nothing written), 2 a wrong command line (what is wrong, then the
// usage, on err).
int describe_command(int argc, char** argv, std::FILE* out, std::FILE* err,
                     const std::string& usage);
