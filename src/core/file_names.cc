/*
 * Checks that a name stays in its folder, makes text into a file name, and tests name endings.
 */
#include "core/file_names.h"

#include <cctype>

bool stays_in_folder(const std::string& name) {
  // One path component that is neither "." nor "..".
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string safe_file_name(const std::string& text, const char* fallback) {
  std::string out;
  for (unsigned char ch : text) {
    const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                       (ch >= '0' && ch <= '9') || ch == '-' || ch == '_';
    // Each other byte becomes '_': "a b/c" becomes "a_b_c", and a multibyte character gives one
    // '_' per byte.
    out += plain ? static_cast<char>(ch) : '_';
  }
  return out.empty() ? fallback : out;
}

bool ends_in(const std::string& name, const std::string& ending) {
  // The name must be longer than its ending: ".txt" alone does not end in ".txt". The comparison
  // ignores case.
  if (name.size() <= ending.size()) return false;
  for (std::size_t i = 0; i < ending.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[name.size() - ending.size() + i])) !=
        std::tolower(static_cast<unsigned char>(ending[i])))
      return false;
  return true;
}
