// The live server's own writes: the musician's description when the page
// saves it, and each render's input files.
#pragma once

#include <string>

// bytes go to a fresh temporary file beside path (never through a link),
// are synced, and take the name only when whole, so a failed save leaves
// the earlier file as it was. False when any step failed.
bool write_whole_file(const std::string& path, const std::string& bytes);
