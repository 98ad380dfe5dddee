// Names stored in a bank are eight bytes of anything: what the listing
// shows of them, and the files they may safely give.
#pragma once

#include <string>
#include <vector>

struct bank;

// Printable ASCII as it is, a backslash doubled, any other byte as \xNN.
std::string escaped_name(const std::string& name);

// For every sample, in the bank's order, the name of its WAV file: letters,
// digits, '-' and '_' of its name, anything else made '_', and ".wav".
// Samples whose names would be equal get their number added ("Low1-12"),
// so that no file of the export replaces another.
std::vector<std::string> wav_file_names(const bank& b);
