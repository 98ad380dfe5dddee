#include "core/errex.h"

#include <unistd.h>

#include <cstdio>

#include "core/run_context.h"

void discard_bank(run_context& m) {
  if (m.s1m_fp != nullptr) {
    std::fclose(m.s1m_fp);
    m.s1m_fp = nullptr;
  }
  if (m.s1m_tmp_name[0] != '\0') {
    unlink(m.s1m_tmp_name);
    m.s1m_tmp_name[0] = '\0';
  }
}

namespace {

bool report(std::FILE* out, const run_context& m, int flag, const char* msg) {
  if (flag != 0)
    std::fprintf(out, "Error (line %lld):  %s\n", static_cast<long long>(m.linecnt), msg);
  else if (m.w_cur != nullptr)
    std::fprintf(out, "Error (wave %s):  %s\n", m.w_cur->name, msg);
  else
    std::fprintf(out, "Error:  %s\n", msg);
  return std::fflush(out) == 0 && !std::ferror(out);
}

}  // namespace

void errex(run_context& m, int flag, const char* msg) {
  // The temporary bank goes first: on a full disk it frees the room the
  // message needs.
  discard_bank(m);
  if (m.log_fp == nullptr) {
    report(m.out_fp, m, flag, msg);
  } else {
    // A log that cannot take the message leaves standard output to tell it.
    bool logged = report(m.log_fp, m, flag, msg);
    bool closed = std::fclose(m.log_fp) == 0;
    m.log_fp = nullptr;
    if (!logged || !closed) report(m.out_fp, m, flag, msg);
  }
  throw run_failure{};
}
