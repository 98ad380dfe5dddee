#include "core/file_names.h"

bool stays_in_folder(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string safe_file_name(const std::string& text, const char* fallback) {
  std::string out;
  for (unsigned char ch : text) {
    const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                       (ch >= '0' && ch <= '9') || ch == '-' || ch == '_';
    out += plain ? static_cast<char>(ch) : '_';
  }
  return out.empty() ? fallback : out;
}
