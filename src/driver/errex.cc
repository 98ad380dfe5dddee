/*
 * Reports a fatal error to the log, or to standard output before the log exists, naming the line,
 * the current wave or neither. It then closes the log, discards the bank and exits with status 1.
 */
#include <cstdio>
#include <cstdlib>

#include "driver/bank_file.h"
#include "driver/run_context.h"

void errex(run_context& m, int flag, const char* msg) {
  std::FILE* out = m.log_fp != nullptr ? m.log_fp : stdout;
  if (flag != 0)
    std::fprintf(out, "Error (line %d):  %s\n", m.linecnt, msg);
  else if (m.w_cur != nullptr)
    std::fprintf(out, "Error (wave %s):  %s\n", m.w_cur->name, msg);
  else
    std::fprintf(out, "Error:  %s\n", msg);
  if (m.log_fp != nullptr) {
    std::fclose(m.log_fp);
    m.log_fp = nullptr;
  }
  discard_bank(m);
  std::exit(1);
}
