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

void errex(run_context& m, int flag, const char* msg) {
  std::FILE* out = m.log_fp != nullptr ? m.log_fp : m.out_fp;
  if (flag != 0)
    std::fprintf(out, "Error (line %lld):  %s\n", static_cast<long long>(m.linecnt), msg);
  else if (m.w_cur != nullptr)
    std::fprintf(out, "Error (wave %s):  %s\n", m.w_cur->name, msg);
  else
    std::fprintf(out, "Error:  %s\n", msg);
  if (m.log_fp != nullptr) {
    std::fclose(m.log_fp);
    m.log_fp = nullptr;
  }
  discard_bank(m);
  throw run_failure{};
}
