#include "kalvox_bank/description_lines.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/file_names.h"
#include "kalvox_bank/sample_names.h"

namespace {

// A number to so many decimals is its value in millionths (or hundred
// millionths): a whole number reached by one IEEE multiplication and
// rounding, and written with printf's integer conversions, which cost a
// fraction of what a real one does at this precision. What kalvox reads
// back is the double nearest that value: the whole number divided by the
// power of ten, both exact and the division rounded to nearest, as strtod
// gives it.
constexpr double millionths = 1e6, hundred_millionths = 1e8;

long long units_of(double v, double scale) { return std::llround(v * scale); }

long long phase_units(double phase) {
  const long long units = units_of(phase, hundred_millionths);
  return units >= static_cast<long long>(hundred_millionths) ? 0 : units;
}

constexpr std::size_t widest_comment = 100;

// v, 0 <= v < 10^count, in exactly count digits from at; the end.
char* zero_padded(char* at, long long v, int count) {
  for (int k = count - 1; k >= 0; --k, v /= 10) at[k] = static_cast<char>('0' + v % 10);
  return at + count;
}

}  // namespace

double written_level(double db) {
  return static_cast<double>(units_of(db, millionths)) / millionths;
}

double written_phase(double phase) {
  return static_cast<double>(phase_units(phase)) / hundred_millionths;
}

void append_harmonic(std::string& out, const char* keyword, std::size_t number, double db,
                     double phase) {
  // Whole numbers alone, their digits from to_chars: a bank's description
  // holds hundreds of thousands of these lines, and printf's reading of its
  // format cost as much as the fit of the points.
  const long long level = units_of(db, millionths), size = level < 0 ? -level : level;
  const long long whole = static_cast<long long>(millionths);
  char digits[24];
  const auto put = [&](unsigned long long v) {
    out.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
  };
  out += keyword;
  out += ' ';
  put(number);
  out += level < 0 ? " -" : " ";
  put(static_cast<unsigned long long>(size / whole));
  out += '.';
  out.append(digits, zero_padded(digits, size % whole, 6));
  out += " 0.";
  out.append(digits, zero_padded(digits, phase_units(phase), 8));
  out += '\n';
}

std::string description::text() const {
  std::size_t size = 0;
  for (const std::string& p : pieces) size += p.size();
  std::string all;
  all.reserve(size);
  for (const std::string& p : pieces) all += p;
  return all;
}

void append_comment(std::string& out, const std::string& text) {
  std::string line = "#";
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find(' ', at);
    const std::string word =
        text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    // A word too long for a line of its own is cut: the rest of a long
    // comment line would be read as a statement.
    for (std::size_t cut = 0; cut < word.size(); cut += widest_comment - 2) {
      const std::string piece = word.substr(cut, widest_comment - 2);
      if (line.size() > 1 && line.size() + 1 + piece.size() > widest_comment) {
        out += line + "\n";
        line = "#";
      }
      line += " " + piece;
    }
  }
  out += line + "\n";
}

std::string shown(const std::string& text) { return escaped_name(text); }

std::string number_ranges(const std::vector<int>& ascending) {
  std::string out;
  for (std::size_t i = 0; i < ascending.size();) {
    std::size_t j = i;
    while (j + 1 < ascending.size() && ascending[j + 1] == ascending[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    out += std::to_string(ascending[i]);
    if (j > i) out += "-" + std::to_string(ascending[j]);
    i = j + 1;
  }
  return out;
}

std::string decimal(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

std::string file_stem(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string file_statement_name(const std::string& name, const char* fallback) {
  const std::string n = safe_file_name(name, fallback).substr(0, 8);
  return n == "init" ? "init_" : n;
}
