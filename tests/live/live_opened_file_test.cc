// kalvox-live started on a bank or a single-cycle sound file: the page
// opens on the description that makes it, as kalvox-bank describe writes
// it, saved nowhere until the musician names a new description file; the
// bank or the sound file is never written. A file that cannot be described
// stops the server before it serves, with describe's message.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kalvox_bank/bank_tools.h"
#include "kalvox_bank/sound_files.h"
#include "live/live_harness.h"
#include "support/run_kalvox.h"

using namespace kalvox_test;
using namespace live_test;

namespace live_opened_file_test {

constexpr double pi = 3.141592653589793;

// What the page reads first, and what its first render makes of it.
struct opened {
  json description;
  json first_render;
};

opened open_page(const live_server& s) {
  opened o;
  httplib::Client c = s.client();
  auto read = c.Get("/description");
  if (read && read->status == 200) o.description = json::parse(read->body, nullptr, false);
  auto made = c.Post("/render?page=p&serial=1&from=file", "", "text/plain; charset=utf-8");
  if (made && made->status == 200) o.first_render = read_answer(made->body);
  return o;
}

// A save as the page makes one with no file of its own: under the name the
// musician types, or under none.
httplib::Result save_as(const live_server& s, const std::string& text, const char* name) {
  json body = {{"description", text}, {"version", ""}};
  if (name != nullptr) body["name"] = name;
  return post(s, "/save", body);
}

TEST(LiveOpenedFile, ABankOpensAsItsDescriptionSavedOnlyUnderANewName) {
  temp_dir dir;
  make_bank(dir, minimal_bank_description);
  const std::vector<unsigned char> bank = dir.read_bytes("bank.s1m");
  const tool_run described = run_tool(dir, "describe bank.s1m");
  ASSERT_EQ(described.status, 0) << described.err;

  live_server s(launch{{"bank.s1m"}, {}, 0, dir.path()});
  ASSERT_NE(s.port, 0) << s.address;
  const opened o = open_page(s);
  EXPECT_EQ(o.description["description"], described.out);
  EXPECT_EQ(o.description["name"], "");
  EXPECT_EQ(o.description["from"], "bank.s1m");
  EXPECT_EQ(o.first_render["status"], 0);
  EXPECT_EQ(o.first_render["samples"].size(), 1u);

  const struct {
    const char* name;
    int status;
    const char* error;  // the start of it
  } saves[] = {
      {nullptr, 409, "No description file was named"},
      {"bank.s1m", 409, "A description is saved under a name ending in .txt"},
      {"desc.txt", 409, "desc.txt is there already"},
      {"again.txt", 200, ""},
  };
  for (const auto& row : saves) {
    SCOPED_TRACE(row.name == nullptr ? "(no name)" : row.name);
    auto res = save_as(s, described.out, row.name);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, row.status) << res->body;
    if (row.status != 200) {
      EXPECT_EQ(json::parse(res->body)["error"].get<std::string>().rfind(row.error, 0), 0u)
          << res->body;
    }
  }
  EXPECT_EQ(dir.read_bytes("bank.s1m"), bank);
  EXPECT_EQ(dir.read_text("desc.txt"), minimal_bank_description);
  EXPECT_EQ(dir.read_text("again.txt"), described.out);
  // From then on the page's file is the one saved.
  const opened after = open_page(s);
  EXPECT_EQ(after.description["name"], "again.txt");
  EXPECT_FALSE(after.description.contains("from"));
}

TEST(LiveOpenedFile, ASoundFileOpensAsTheBandLimitedVoiceItMakes) {
  temp_dir dir;
  std::vector<double> saw(600);
  for (std::size_t i = 0; i < saw.size(); ++i)
    for (int n = 1; n < 300; ++n) saw[i] += 0.5 / n * std::sin(2 * pi * n * i / saw.size());
  write_sound(dir.file("saw.wav"), saw, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const tool_run described = run_tool(dir, "describe saw.wav");
  ASSERT_EQ(described.status, 0) << described.err;

  live_server s(launch{{"saw.wav"}, {}, 0, dir.path()});
  ASSERT_NE(s.port, 0) << s.address;
  const opened o = open_page(s);
  EXPECT_EQ(o.description["description"], described.out);
  EXPECT_EQ(o.description["from"], "saw.wav");
  EXPECT_EQ(o.first_render["status"], 0);
  // A sample every 12 notes across the keyboard.
  EXPECT_EQ(o.first_render["samples"].size(), 11u);
}

TEST(LiveOpenedFile, AFileThatCannotBeDescribedStopsTheServerWithItsMessage) {
  temp_dir dir;
  write_sound(dir.file("silent.wav"), std::vector<double>(600, 0.0), 1,
              SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  dir.write("short.s1m", std::string(1000, 'x'));
  dir.write("notes.WAV", std::string("# not a sound\n"));
  const struct {
    const char* file;
    const char* err;
  } refused[] = {
      {"silent.wav", "kalvox-live: silent.wav: silent: it holds no harmonic\n"},
      {"short.s1m",
       "kalvox-live: short.s1m: not a bank: 1000 bytes, fewer than the 69766 of a bank's "
       "header\n"},
      {"absent.s1m", "kalvox-live: absent.s1m: cannot open it: No such file or directory\n"},
      {"absent.wav", "kalvox-live: absent.wav: cannot open it\n"},
      {"notes.WAV", "kalvox-live: notes.WAV: not a bank, nor a sound file that libsndfile reads\n"},
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(row.file);
    const run_result r = run_program_in(dir, {row.file}, "bank", KALVOX_LIVE_BIN);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stdout_text, "");
    EXPECT_EQ(r.stderr_text, row.err);
  }
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"notes.WAV", "short.s1m", "silent.wav"}));
}

}  // namespace live_opened_file_test
