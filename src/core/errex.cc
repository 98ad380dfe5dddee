#include "core/errex.h"

#include <cstdio>
#include <cstdlib>

#include "core/run_context.h"

namespace {

// A failed run leaves no half-written bank: the temporary file goes, and
// an earlier bank under the final name is never touched.
void discard_bank(run_context& m) {
  if (m.s1m_fp != nullptr) {
    std::fclose(m.s1m_fp);
    m.s1m_fp = nullptr;
  }
  if (!m.s1m_tmp_name.empty()) {
    std::remove(m.s1m_tmp_name.c_str());
    m.s1m_tmp_name.clear();
  }
}

}  // namespace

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
