#include "core/errex.h"

#include <utility>

#include "core/file_io.h"
#include "core/run_context.h"
#include "core/temporaries.h"

void abandon(out_file*& f) {
  if (f == nullptr) return;
  f->used = 0;
  io_close(f);
  f = nullptr;
}

void discard_bank(run_context& m) {
  abandon(m.s1m_fp);
  discard_temporary(m.s1m_name);
}

namespace {

bool report(out_file* out, const run_context& m, int flag, const char* wave, const char* msg) {
  if (out == nullptr) return false;
  if (flag != 0)
    io_printf(out, "Error (line %lld):  %s\n", static_cast<long long>(m.linecnt), msg);
  else if (wave != nullptr)
    io_printf(out, "Error (wave %s):  %s\n", wave, msg);
  else
    io_printf(out, "Error:  %s\n", msg);
  return io_flush(out) && !io_failed(out);
}

// The log, with the failure in it, takes its name: a failed run's log
// replaces the earlier one as a successful run's does.
bool put_log_in_place(run_context& m) {
  out_file* log = m.log_fp;
  m.log_fp = nullptr;
  bool ok;
  if (m.log_in_place) {
    ok = io_sync(log);
    ok = io_close(log) && ok;
  } else {
    ok = finish_temporary(*log, m.log_name) && commit_temporary(m.log_name);
  }
  if (ok) sync_run_folders();
  return ok;
}

[[noreturn]] void fail(run_context& m, int flag, const char* wave, const char* msg) {
  // The temporary bank and scripts go first: on a full disk they free the
  // room the message needs.
  discard_bank(m);
  discard_plot_scripts();
  // A log that cannot take the message leaves standard output to tell it.
  bool logged = m.log_fp != nullptr && report(m.log_fp, m, flag, wave, msg) && put_log_in_place(m);
  abandon(m.log_fp);
  if (!logged) report(m.out_fp, m, flag, wave, msg);
  remove_temporaries();
  // The same failure, as data, for whoever shows it.
  report(m, failure_diagnostic(m, flag, wave, msg));
  throw run_failure{};
}

}  // namespace

void errex(run_context& m, int flag, const char* msg) {
  fail(m, flag, m.w_cur != nullptr ? m.w_cur->name : nullptr, msg);
}

void errex_refused(run_context& m, const char* msg, refusal why) {
  m.refused = std::move(why);
  errex(m, 1, msg);
}

void errex_wave(run_context& m, const char* wave, const char* msg) { fail(m, 0, wave, msg); }
