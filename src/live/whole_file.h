// The live server's own files: the musician's description, opened and
// saved, and each render's input and output files.
#pragma once

#include <string>

// bytes go to a fresh temporary file beside path (never through a link),
// are synced, and take the name only when whole, so a failed save leaves
// the earlier file as it was. False when any step failed.
bool write_whole_file(const std::string& path, const std::string& bytes);

// The file's bytes into text; false when it cannot be read.
bool read_whole_file(const std::string& path, std::string& text);
