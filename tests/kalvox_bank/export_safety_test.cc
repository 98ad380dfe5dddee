// No file at risk: an export never writes over the bank, never outside its
// folder, never one file over another of the same export, and a failed or
// interrupted export leaves the earlier file and no temporary behind. A
// bank of any legal size is listed from its tables alone.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "kalvox_bank/bank_tools.h"
#include "core/file_io.h"
#include "core/byte_order.h"
#include "core/sampler_units.h"
#include "s1m/s1m_layout.h"

using namespace kalvox_test;

namespace export_safety_test {

TEST(ExportSafety, AnOutputThatIsTheBankIsRefused) {
  temp_dir dir;
  make_bank(dir);
  const std::vector<unsigned char> bank = dir.read_bytes("bank.s1m");
  ASSERT_EQ(symlink("bank.s1m", dir.file("link.sf2").c_str()), 0);
  ASSERT_EQ(mkdir(dir.file("waves").c_str(), 0777), 0);
  ASSERT_EQ(symlink("../bank.s1m", dir.file("waves/Low118.wav").c_str()), 0);
  ASSERT_EQ(link(dir.file("bank.s1m").c_str(), dir.file("hard.wav").c_str()), 0);
  struct {
    const char* args;
    int status;
    const char* err;  // its first line
  } const cases[] = {
      // Refused by its ending before the bank is opened.
      {"sf2 bank.s1m bank.s1m", 2,
       "kalvox-bank: `bank.s1m` does not end in .sf2: sf2 writes a SoundFont"},
      {"sf2 bank.s1m ./bank.s1m", 2,
       "kalvox-bank: `./bank.s1m` does not end in .sf2: sf2 writes a SoundFont"},
      {"sf2 bank.s1m link.sf2", 1, "kalvox-bank: bank.s1m: link.sf2 is the bank itself"},
      {"wav bank.s1m waves", 1, "kalvox-bank: bank.s1m: waves/Low118.wav is the bank itself"},
      {"render bank.s1m hard.wav", 1, "kalvox-bank: bank.s1m: hard.wav is the bank itself"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    tool_run r = run_tool(dir, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
    EXPECT_EQ(dir.read_bytes("bank.s1m"), bank);
  }
  EXPECT_FALSE(temporaries_in(dir));
  EXPECT_FALSE(temporaries_in(dir, "waves"));
}

// Names are eight bytes of anything in the bank: here a path out of the
// folder, a name cut short by NUL bytes, control bytes, a backslash and
// two names alike.
TEST(ExportSafety, SampleNamesMakeSafeUniqueFilesAndAreListedEscaped) {
  temp_dir dir;
  make_bank(dir);
  std::vector<unsigned char> b = dir.read_bytes("bank.s1m");
  auto name_sample = [&](int number, const std::string& name) {
    for (int i = 0; i < name_size; ++i)
      b[sample_table_at + sample_entry_size * number + sample_name_at + i] =
          static_cast<unsigned char>(i < static_cast<int>(name.size()) ? name[i] : ' ');
  };
  name_sample(1, std::string("../x", 4));
  name_sample(2, std::string("bank\0\0\0\0", 8));
  name_sample(3, std::string("a\x01\x1b[2J\\", 7));
  name_sample(4, "Same");
  name_sample(5, "Same");
  dir.write("odd.s1m", b);
  tool_run list = run_tool(dir, "list odd.s1m");
  ASSERT_EQ(list.status, 0) << list.err;
  for (const char* shown : {"  ../x      Or ", "  bank\\x00\\x00\\x00\\x00  Or ",
                            "  a\\x01\\x1b[2J\\\\  St ", "  ___x.wav\n", "  bank____.wav\n",
                            "  a___2J_.wav\n", "  Same-4.wav\n", "  Same-5.wav\n"})
    EXPECT_NE(list.out.find(shown), std::string::npos) << shown << "\n" << list.out;
  for (char ch : list.out) EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7f));

  tool_run r = run_tool(dir, "wav odd.s1m out");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> files = files_in(dir.file("out"));
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Same-4.wav", "Same-5.wav", "___x.wav",
                                             "a___2J_.wav", "bank____.wav"}));
  EXPECT_FALSE(dir.exists("x.wav"));
  EXPECT_EQ(dir.read_bytes("odd.s1m"), b);
}

TEST(ExportSafety, WavMakesItsFolder) {
  temp_dir dir;
  make_bank(dir);
  tool_run r = run_tool(dir, "wav bank.s1m new/sub");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir.exists("new/sub/Low118.wav"));
  dir.write("plain", std::string("x"));
  r = run_tool(dir, "wav bank.s1m plain");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kalvox-bank: bank.s1m: cannot make the folder plain\n");
}

// Every create, write, flush, sync, close and rename of an export made to
// fail in turn: each ends with its message and status 1, the earlier export
// as it was, and no temporary file. Only the sync of the folder after a
// rename may fail unheeded, the file being in place by then, and the
// removal of what dead processes left. Every call interrupted by a signal
// is made again, and the export goes through.
TEST(ExportSafety, EveryFailedWriteLeavesTheEarlierExport) {
  temp_dir five_samples, one_key;
  make_bank(five_samples);
  // The render's calls are the same whatever it plays: one note of one
  // sample, played again at every call, keeps the walk short.
  make_bank(one_key, "file bank\nvoice One Or 0 60 60\nwave\nsample 60 60 60\nharmonic 1 0\n");
  struct {
    const char* what;
    const temp_dir& in;
    std::vector<std::string> words;
    std::string file;
    long files;  // each renamed into place, its folder then synced
  } const exports[] = {
      {"sf2", five_samples, {"sf2", five_samples.file("bank.s1m"), five_samples.file("out.sf2")},
       "out.sf2", 1},
      {"wav", five_samples, {"wav", five_samples.file("bank.s1m"), five_samples.file("w")},
       "w/Gen13c.wav", 5},
      // and its SoundFont
      {"render", one_key, {"render", one_key.file("bank.s1m"), one_key.file("heard.wav")},
       "heard.wav", 2},
  };
  for (const auto& e : exports) {
    SCOPED_TRACE(e.what);
    const temp_dir& dir = e.in;
    const std::string bank = e.words[1];
    ASSERT_EQ(run_here(e.words).status, 0);
    const std::vector<unsigned char> earlier = dir.read_bytes(e.file);
    fail_io_call(0);
    run_here(e.words);
    const long calls = io_calls();
    ASSERT_GT(calls, 3);
    long folder_syncs = 0;
    for (long n = 1; n <= calls; ++n) {
      SCOPED_TRACE("call " + std::to_string(n));
      for (int error : {EIO, EINTR}) {
        fail_io_call(n, error);
        in_process r = run_here(e.words);
        fail_io_call(0);
        const std::string failed = failed_io_call();
        if (error == EINTR || r.status == 0) {
          EXPECT_EQ(r.status, 0) << r.err;
          EXPECT_EQ(r.err, "");
          if (error == EIO) {
            EXPECT_TRUE(failed.rfind("sync folder ", 0) == 0 || failed.rfind("leftovers ", 0) == 0)
                << failed << " failed unheeded";
            folder_syncs += failed.rfind("sync folder ", 0) == 0;
          }
        } else {
          EXPECT_EQ(r.status, 1);
          const std::string head = "kalvox-bank: " + bank + ": ";
          bool known = false;
          for (const char* said : {"cannot write ", "cannot create ", "cannot open it",
                                   "cannot make a scratch folder", "cannot make the folder "})
            known = known || r.err.rfind(head + said, 0) == 0;
          EXPECT_TRUE(known) << r.err;
        }
        EXPECT_EQ(dir.read_bytes(e.file), earlier);
        EXPECT_FALSE(temporaries_in(dir));
        if (std::string(e.what) == "wav") {
          EXPECT_FALSE(temporaries_in(dir, "w"));
        }
      }
    }
    // The folder's sync, after each file's rename.
    EXPECT_EQ(folder_syncs, e.files);
  }
}

// A real limit on the file's size, in a child process: the write fails
// with EFBIG and the earlier SoundFont stays whole.
TEST(ExportSafety, AFileSizeLimitLeavesTheEarlierSoundFont) {
  temp_dir dir;
  make_bank(dir);
  ASSERT_EQ(run_tool(dir, "sf2 bank.s1m out.sf2").status, 0);
  const std::vector<unsigned char> earlier = dir.read_bytes("out.sf2");
  // Limits in blocks of 512 bytes: one, and three quarters of the file.
  for (std::size_t limit : {std::size_t(1), earlier.size() * 3 / 4 / 512}) {
    SCOPED_TRACE(limit);
    ASSERT_GE(limit, 1u);
    tool_run r = run_tool(dir, "sf2 bank.s1m out.sf2", "ulimit -f " + std::to_string(limit));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kalvox-bank: bank.s1m: cannot write out.sf2\n");
    EXPECT_EQ(dir.read_bytes("out.sf2"), earlier);
    EXPECT_FALSE(temporaries_in(dir));
  }
}

// Interrupted at any moment, an export leaves the earlier file or a whole
// new one, and no temporary.
TEST(ExportSafety, AnInterruptedExportLeavesNoTemporary) {
  std::string description = "file bank\noption lowfreq 0.5\nvoice Slow Wv 0 0 127\nwave\n";
  for (int s = 0; s < 8; ++s)
    description += "sample " + std::to_string(16 * s) + " " + std::to_string(16 * s) + " " +
                   std::to_string(16 * s + 15) + " 0.5\nharmonic 1 0\nharmonic 3 -6\n";
  temp_dir dir;
  make_bank(dir, description);
  ASSERT_EQ(run_tool(dir, "sf2 bank.s1m out.sf2").status, 0);
  const std::vector<unsigned char> earlier = dir.read_bytes("out.sf2");
  for (const char* sig : {"INT", "TERM", "HUP"})
    for (const char* after : {"0.01", "0.05", "0.1", "0.2"}) {
      SCOPED_TRACE(std::string(sig) + " after " + after + " s");
      dir.write("out.sf2", earlier);
      const std::string cmd = "cd " + quoted(dir.path()) + " && (" + quoted(KALVOX_BANK_BIN) +
                              " sf2 bank.s1m out.sf2 & pid=$!; sleep " + after + "; kill -" +
                              sig + " $pid; wait $pid) >/dev/null 2>&1";
      std::system(cmd.c_str());
      EXPECT_EQ(dir.read_bytes("out.sf2"), earlier);
      EXPECT_FALSE(temporaries_in(dir));
    }
}

// A legal bank of 1,024 samples of 4,410,001 points, about 9 GB, its data
// a hole in the file: listed from its tables, and refused up front as a
// SoundFont that would pass 4 GiB.
TEST(ExportSafety, AHugeBankIsListedAndItsSoundFontRefused) {
  std::string description = "file bank\n";
  for (const char* voice : {"Huge", "Vast"}) {
    description += std::string("voice ") + voice + " Wv 0 0 127\n";
    for (int w = 0; w < 4; ++w) {
      description += "wave\n";
      for (int s = 0; s < 128; ++s)
        description += "sample " + std::to_string(s) + " " + std::to_string(s) + " " +
                       std::to_string(s) + " 22050\nharmonic 1 0\n";
    }
  }
  temp_dir dir;
  make_bank(dir, description);
  std::vector<unsigned char> b = dir.read_bytes("bank.s1m");
  constexpr std::uint32_t points = longest_cycle;
  for (int n = 1; n <= most_samples; ++n) {
    unsigned char* e = &b[sample_table_at + sample_entry_size * n];
    put_be24(e + sample_cycle_at, points);
    e[sample_tune_at] = 0;
    put_be32(&b[size_table_at + size_slot_size * n], 2 * (points + 2));
  }
  b.resize(s1m_header_size);
  dir.write("huge.s1m", b);
  const long long total = s1m_header_size + 1024LL * 2 * (points + 2);
  ASSERT_EQ(truncate(dir.file("huge.s1m").c_str(), total), 0);
  tool_run r = run_tool(dir, "list huge.s1m");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "8 waves, 1024 samples, " + std::to_string(total) + " bytes");
  r = run_tool(dir, "sf2 huge.s1m");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("kalvox-bank: huge.s1m: its SoundFont would take ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(" bytes, more than the 4 GiB the format can hold\n"), std::string::npos);
  EXPECT_FALSE(dir.exists("huge.sf2"));
  EXPECT_FALSE(temporaries_in(dir));
}

// A cycle of 4,410,000 points (0.01 Hz) under a limit on the memory: the
// export is refused before it begins, with what it needs and what there is.
TEST(ExportSafety, ACycleTooLongForTheMemoryIsRefusedUpFront) {
#ifdef KALVOX_SANITIZE
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit leaves";
#endif
  temp_dir dir;
  make_bank(dir,
            "file bank\noption lowfreq 0.01\nvoice Deep Wv 0 0 127\nwave\n"
            "sample 0 0 127 0.01\nharmonic 1 0\n");
  tool_run r = run_tool(dir, "sf2 bank.s1m", "ulimit -v 600000");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("kalvox-bank: bank.s1m: its longest cycle, of 4410002 points, needs "
                        "1411200640 bytes to be looped, more than the ",
                        0),
            0u)
      << r.err;
  EXPECT_FALSE(dir.exists("bank.sf2"));
  EXPECT_FALSE(temporaries_in(dir));
}

}  // namespace export_safety_test
