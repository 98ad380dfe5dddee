// The live server's own files: the musician's description, opened and
// saved.
#pragma once

#include <string>

// The description saved whole in place of its file (see placed_file): a
// failed save leaves the earlier file as it was. The file keeps its mode
// and owner, and a link to it stays a link, its target replaced. False
// when any step failed, errno telling why.
bool write_whole_file(const std::string& path, const std::string& bytes);

// The file's bytes into text; false when it cannot be read.
bool read_whole_file(const std::string& path, std::string& text);
