#include "fuzz_inputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kalvox_bank/bank_reader.h"
#include "kalvox_bank/cycle_loop.h"
#include "core/errex.h"
#include "core/file_io.h"
#include "core/run_context.h"
#include "driver/run.h"
#include "reader/line_reader.h"
#include "reader/number_words.h"
#include "s1m/s1m_layout.h"

namespace {

// A run's memory is capped well below the fuzzer's own limit: a voice that
// needs more meets kalvox's "Unable to allocate" path instead.
constexpr std::size_t memory_per_run = std::size_t(256) << 20;

std::FILE* discard() {
  static std::FILE* null = std::fopen("/dev/null", "w");
  return null;
}

// A folder of the fuzzer's own, made at the first call, with a blank
// template in it. Runs happen there; the fuzzer's own paths stay relative
// to where it was started.
const char* work_folder() {
  static char name[] = "/tmp/kalvox-fuzz-XXXXXX";
  static bool made = false;
  if (made) return name;
  if (mkdtemp(name) == nullptr) std::abort();
  std::string tmpl = std::string(name) + "/init.s1m";
  std::FILE* t = std::fopen(tmpl.c_str(), "wb");
  static const unsigned char zeros[s1m_header_size] = {};
  std::fwrite(zeros, 1, sizeof zeros, t);
  std::fclose(t);
  made = true;
  return name;
}

// Everything a run left, but the template.
void clear_work_folder() {
  DIR* d = opendir(".");
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0 ||
        std::strcmp(e->d_name, "init.s1m") == 0)
      continue;
    unlink(e->d_name);
  }
  closedir(d);
}

}  // namespace

int run_description_input(const std::uint8_t* data, std::size_t size) {
  int started_in = open(".", O_RDONLY | O_DIRECTORY);
  if (started_in < 0 || chdir(work_folder()) != 0) std::abort();
  std::FILE* f = std::fopen("desc.txt", "wb");
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  char arg0[] = "kalvox", arg1[] = "desc.txt", arg2[] = "init.s1m";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  limit_allocations(memory_per_run);
  kalvox_run(3, argv, discard());
  limit_allocations(0);
  clear_work_folder();
  if (fchdir(started_in) != 0) std::abort();
  close(started_in);
  return 0;
}

int read_words_input(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  run_context m;
  io_attach(m.stdout_file, fileno(discard()));
  m.out_fp = &m.stdout_file;
  m.in_fp = fmemopen(text.empty() ? nullptr : &text[0], text.size(), "r");
  if (m.in_fp == nullptr) return 0;
  set_argsv();
  try {
    while (get_input(m) == 1) {
      for (int k = 0; k < argc; ++k) {
        int i = 0;
        double d = 0;
        aconvi(argsv[k], &i);
        aconvd(argsv[k], &d);
      }
    }
  } catch (const run_failure&) {
  }
  std::fclose(m.in_fp);
  return 0;
}

int read_bank_input(const std::uint8_t* data, std::size_t size) {
  const std::string path = std::string(work_folder()) + "/input.s1m";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  try {
    bank b = read_bank(path);
    for (const bank_sample& s : b.samples)
      if (s.cycle_len <= 4096) make_loop(s, read_points(b, s));
  } catch (const bank_error&) {
  }
  return 0;
}
