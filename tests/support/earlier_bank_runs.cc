// The shared checks of runs over an earlier bank, and running kalvox as a
// user whom file modes stop.
#include "support/earlier_bank_runs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace kalvox_test {

const std::string earlier_bank = [] {
  std::string b = "an earlier bank, whole:";
  // Two full cycles of the byte values 0 to 255 follow the text, so a rewrite of any single byte
  // shows up in the comparison.
  for (int i = 0; i < 512; ++i) b += static_cast<char>(i & 0xFF);
  return b;
}();

const std::string opened = "Output File:  bank.s1m\n";

const std::string tone_voice = "voice Tone Wv\nwave\nsample 69 69 69 441\nharmonic 1 0\n";

std::size_t longest_line(const std::string& text) {
  std::size_t longest = 0, start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    longest = std::max(longest, end - start);
  // The text after the last newline counts as a line too. A trailing newline leaves an empty tail
  // of length 0.
  return std::max(longest, text.size() - start);
}

std::size_t bank_size(long data_bytes) {
  // Rounds the header plus the data up to a multiple of 128. With 300 bytes in all,
  // (300+127)/128*128 gives 384, and an exact 256 stays 256.
  return static_cast<std::size_t>((static_cast<long>(header_size) + data_bytes + 127) / 128 * 128);
}

std::vector<std::string> temporaries(const temp_dir& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    std::string name = e.path().filename().string();
    // Matches ".tmp" anywhere in a name, at any depth under the folder, not only as a suffix.
    if (name.find(".tmp") != std::string::npos) found.push_back(e.path().string());
  }
  return found;
}

bool running_as_root() { return geteuid() == 0; }

void open_to_a_user(const temp_dir& dir) {
  // Only root needs the modes opened, and only the folder and its top-level files are changed.
  if (!running_as_root()) return;
  chmod(dir.path().c_str(), 0777);
  for (const std::string& f : dir.list()) chmod(dir.file(f).c_str(), 0666);
}

run_result run_as_a_user(const temp_dir& dir, const std::vector<std::string>& args) {
  if (!running_as_root()) return run_in(dir, args);
  // As root, setpriv drops to uid and gid 65534 and clears the supplementary groups before it
  // starts kalvox. Because setpriv is the binary given to run_in, the run always takes place as a
  // separate program, never inside this process.
  std::vector<std::string> as_nobody = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                        KALVOX_BIN};
  as_nobody.insert(as_nobody.end(), args.begin(), args.end());
  return run_in(dir, as_nobody, "bank", "", "/usr/bin/setpriv");
}

// A non-root run needs no switch, so only root depends on setpriv being present.
bool can_run_as_a_user() { return !running_as_root() || fs::exists("/usr/bin/setpriv"); }

run_result run_over_earlier_bank(const temp_dir& dir, const std::string& description) {
  write_description_and_template(dir, description);
  dir.write("bank.s1m", earlier_bank);
  return run_in(dir, {"desc.txt"});
}

void expect_refusal(const temp_dir& dir, const run_result& r, const std::string& printed,
                    const std::string& log, const std::string& bank) {
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stdout_text, printed);
  EXPECT_EQ(r.log, log);
  // An empty expected log means the message was printed before any log opened, so no log file may
  // exist.
  EXPECT_EQ(r.log_exists, !log.empty());
  // The bank name defaults to bank.s1m, the file run_over_earlier_bank wrote.
  EXPECT_EQ(dir.read_text(bank), earlier_bank) << "the earlier bank was touched";
  EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

void expect_refused_run(const std::string& description, const std::string& printed,
                        const std::string& log) {
  temp_dir dir;
  run_result r = run_over_earlier_bank(dir, description);
  expect_refusal(dir, r, printed, log);
}

void expect_whole_bank(const temp_dir& dir, const run_result& r, int waves, int samples,
                       long bytes) {
  expect_complete(r, waves, samples, bytes);
  // The new bank must be exactly the header plus the data, padded to whole blocks.
  EXPECT_EQ(r.bank.size(), bank_size(bytes));
  EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

}  // namespace kalvox_test
