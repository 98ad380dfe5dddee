#include "kalvox_bank/sample_names.h"

#include <cstdio>
#include <map>

#include "kalvox_bank/bank_reader.h"
#include "core/file_names.h"

std::string escaped_name(const std::string& name) {
  std::string out;
  for (unsigned char ch : name) {
    if (ch == '\\') {
      out += "\\\\";
    } else if (ch >= 0x20 && ch <= 0x7e) {
      out += static_cast<char>(ch);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", ch);
      out += hex;
    }
  }
  return out;
}

std::vector<std::string> wav_file_names(const bank& b) {
  std::vector<std::string> names;
  std::vector<bool> numbered(b.samples.size(), false);
  for (const bank_sample& s : b.samples) names.push_back(safe_file_name(s.name, "sample"));
  // A numbered name ends in its own sample's number, so two numbered names
  // never meet; a plain name that meets another name is numbered in turn.
  for (bool clash = true; clash;) {
    clash = false;
    std::map<std::string, int> count;
    for (const std::string& n : names) ++count[n];
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (count[names[i]] > 1 && !numbered[i]) {
        names[i] += "-" + std::to_string(b.samples[i].number);
        numbered[i] = true;
        clash = true;
      }
    }
  }
  for (std::string& n : names) n += ".wav";
  return names;
}
