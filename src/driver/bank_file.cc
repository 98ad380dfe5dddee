#include "driver/bank_file.h"

#include <cstdio>

#include "core/errex.h"
#include "core/file_io.h"
#include "core/run_context.h"
#include "core/temporaries.h"

void open_bank(run_context& m, const char* name) {
  const char* const cannot_open = "Cannot open outputfile (s1m).";
  std::snprintf(m.s1m_name, sizeof m.s1m_name, "%s.s1m", name);
  // An existing bank that could not be overwritten (a folder of that name,
  // a file we may not write) stops the run before any work, as it always
  // has; so does a bank that would replace the description or the template.
  if (!replaceable(m.s1m_name, m.in_fp, m.template_path)) errex(m, 1, cannot_open);
  if (!create_temporary(m.s1m_file, m.s1m_name)) errex(m, 1, cannot_open);
  m.s1m_fp = &m.s1m_file;
}

void finish_bank(run_context& m) {
  // On the disk before it takes the bank's name: after a power loss the
  // name holds either the earlier bank or this one, whole.
  out_file* f = m.s1m_fp;
  m.s1m_fp = nullptr;
  if (!finish_temporary(*f, m.s1m_name)) errex(m, 0, "Failed to write s1m header.");
}
