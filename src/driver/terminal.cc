/*
 * Formats each diagnostic as its place, its level and its message, then one line per note under
 * the same place, and writes it all to the terminal's error file.
 */
#include "driver/terminal.h"

#include <string>

namespace {

// "desc.txt:12:8: " for a statement's line, "kalvox: " for the rest.
std::string where(const terminal& t, const diagnostic& d) {
  if (d.line == 0) return "kalvox: ";
  return std::string(t.description) + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": ";
}

}  // namespace

void show_on_terminal(void* to, const diagnostic& d) {
  terminal& t = *static_cast<terminal*>(to);
  const std::string at = where(t, d);
  std::string text = at + (d.level == severity::error ? "error: " : "warning: ") + d.message + "\n";
  for (const std::string& note : d.notes) text += at + "note: " + note + "\n";
  // All the lines go out in one write and then a flush, so the diagnostic shows whole and at once.
  io_write(text.data(), text.size(), &t.err);
  io_flush(&t.err);
}
