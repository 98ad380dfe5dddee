// The live page's server, started as the musician starts it and attacked
// as a hostile page or another user of the machine would.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/run_kalvox.h"
#include "live/live_harness.h"

namespace live_server_test {

using namespace live_test;

bool has_cors_header(const httplib::Response& r) {
  for (const auto& h : r.headers)
    if (h.first.rfind("Access-Control-", 0) == 0) return true;
  return false;
}

TEST(LiveServer, FirstLineIsTheLoopbackAddressWithARandomToken) {
  live_server a, b;
  EXPECT_EQ(a.address, "http://127.0.0.1:" + std::to_string(a.port) + "/?token=" + a.token);
  EXPECT_EQ(a.token.size(), 32u);
  EXPECT_NE(a.token, b.token);
}

// What a request carries besides its method and path.
struct hostile_request {
  const char* what;
  const char* method;
  std::string path;  // placeholders below replaced
  std::vector<std::pair<std::string, std::string>> headers;  // placeholders replaced
  std::string body;
  int status;
};

// The placeholders of a row: the server's token, near misses of it, and
// its port.
std::string fill(std::string text, const live_server& s) {
  std::string near = s.token, upper = s.token;
  near.back() = near.back() == '0' ? '1' : '0';
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::pair<std::string, std::string> words[] = {
      {"NEAR_TOKEN", near},
      {"SHORT_TOKEN", s.token.substr(0, s.token.size() - 1)},
      {"LONG_TOKEN", s.token + "0"},
      {"UPPER_TOKEN", upper},
      {"TOKEN", s.token},
      {"PORT", std::to_string(s.port)}};
  for (const auto& [key, value] : words) {
    for (std::size_t at; (at = text.find(key)) != std::string::npos;)
      text.replace(at, key.size(), value);
  }
  return text;
}

// The page's own files go to anyone who names the server by its address:
// they hold no secret. What reads, makes or writes a description needs the
// token whole, in its header: not in the address, not in a cookie, not
// nearly right.
TEST(LiveServer, AnswersHostileRequestsWithTheirStatusAndNoCorsHeaders) {
  const std::string good = R"({"description": "file bank\n"})";
  const std::pair<std::string, std::string> token = {"X-Kalvox-Token", "TOKEN"};
  const std::vector<hostile_request> table = {
      {"the page, no token", "GET", "/", {}, "", 200},
      {"the page's script, no token", "GET", "/live.js", {}, "", 200},
      {"the page, asked for its head", "HEAD", "/", {}, "", 200},
      {"description, no token", "GET", "/description", {}, "", 403},
      {"description, token in the address", "GET", "/description?token=TOKEN", {}, "", 403},
      {"description, token in a cookie", "GET", "/description", {{"Cookie", "kalvox_token=TOKEN"}}, "", 403},
      {"description, token", "GET", "/description", {token}, "", 200},
      {"token all zeros", "GET", "/description", {{"X-Kalvox-Token", "00000000000000000000000000000000"}}, "", 403},
      {"token wrong in its last digit", "GET", "/description", {{"X-Kalvox-Token", "NEAR_TOKEN"}}, "", 403},
      {"token one digit short", "GET", "/description", {{"X-Kalvox-Token", "SHORT_TOKEN"}}, "", 403},
      {"token one digit long", "GET", "/description", {{"X-Kalvox-Token", "LONG_TOKEN"}}, "", 403},
      {"token in capitals", "GET", "/description", {{"X-Kalvox-Token", "UPPER_TOKEN"}}, "", 403},
      {"token empty", "GET", "/description", {{"X-Kalvox-Token", ""}}, "", 403},
      {"foreign Host", "GET", "/", {{"Host", "attacker.example:PORT"}}, "", 403},
      {"loopback Host, other port", "GET", "/", {{"Host", "127.0.0.1:1"}}, "", 403},
      {"loopback Host, no port", "GET", "/", {{"Host", "127.0.0.1"}}, "", 403},
      // localhost may be another user's server on ::1: the printed address
      // is the one to open.
      {"localhost Host", "GET", "/", {{"Host", "localhost:PORT"}}, "", 403},
      {"::1 Host", "GET", "/", {{"Host", "[::1]:PORT"}}, "", 403},
      {"another site's Origin", "POST", "/render", {token, {"Origin", "http://attacker.example"}}, good, 403},
      {"another port's Origin", "POST", "/render", {token, {"Origin", "http://127.0.0.1:1"}}, good, 403},
      {"a sandboxed page's Origin", "POST", "/render", {token, {"Origin", "null"}}, good, 403},
      {"own Origin", "POST", "/render", {token, {"Origin", "http://127.0.0.1:PORT"}}, good, 200},
      {"malformed JSON", "POST", "/render", {token}, "{\"description\": ", 400},
      {"JSON without a description", "POST", "/render", {token}, "{\"text\": \"x\"}", 400},
      {"description not text", "POST", "/render", {token}, "{\"description\": 5}", 400},
      {"an encoded body", "POST", "/render", {token, {"Content-Encoding", "gzip"}}, good, 415},
      {"render by GET", "GET", "/render", {token}, "", 405},
      {"up out of the assets", "GET", "/../../etc/passwd", {}, "", 404},
      {"up, encoded", "GET", "/%2e%2e/%2e%2e/etc/passwd", {}, "", 404},
      {"a file of the build", "GET", "/CMakeCache.txt", {}, "", 404},
      {"a path like an asset's", "GET", "/liveXcss", {}, "", 404},
      {"an asset's path and more", "GET", "/live.css/x", {}, "", 404},
      {"save without the token", "POST", "/save", {}, good, 403},
      {"save, another site's Origin", "POST", "/save", {token, {"Origin", "http://attacker.example"}}, good, 403},
      {"save, malformed JSON", "POST", "/save", {token}, "[", 400},
      {"save with no file named", "POST", "/save", {token}, good, 409},
      {"download without the token", "POST", "/download/bank", {}, good, 403},
      {"download, malformed JSON", "POST", "/download/bank", {token}, "{", 400},
      {"download of something else", "POST", "/download/..%2f..%2fetc%2fpasswd", {token}, good, 404},
      {"download by GET", "GET", "/download/bank", {token}, "", 405},
  };
  live_server s;
  ASSERT_GT(s.port, 0);
  for (const hostile_request& r : table) {
    SCOPED_TRACE(r.what);
    httplib::Client c = s.stranger();
    httplib::Headers headers;
    for (const auto& [k, v] : r.headers) headers.emplace(k, fill(v, s));
    const std::string path = fill(r.path, s);
    const std::string method = r.method;
    auto res = method == "GET"    ? c.Get(path.c_str(), headers)
               : method == "HEAD" ? c.Head(path.c_str(), headers)
                                  : c.Post(path.c_str(), headers, r.body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, r.status);
    EXPECT_FALSE(has_cors_header(*res));
    // Nothing secret in a cookie, and every answer kept, framed and sent on
    // as little as can be.
    EXPECT_FALSE(res->has_header("Set-Cookie"));
    for (const auto& [name, value] :
         {std::pair<std::string, std::string>{"X-Content-Type-Options", "nosniff"},
          {"Cache-Control", "no-store"},
          {"Referrer-Policy", "no-referrer"},
          {"X-Frame-Options", "DENY"}})
      EXPECT_EQ(res->get_header_value(name.c_str()), value) << name;
    const std::string policy = res->get_header_value("Content-Security-Policy");
    for (const char* part : {"script-src 'self'", "style-src 'self'", "frame-ancestors 'none'"})
      EXPECT_NE(policy.find(part), std::string::npos) << part;
  }
}

// A description of several megabytes (a bank made back into text) is
// rendered; a body past what any description needs is not read.
TEST(LiveServer, TakesADescriptionOfMegabytesButNotABodyOver32MB) {
  live_server s;
  httplib::Client c = s.client();
  const auto body = [](std::size_t bytes) {
    return "{\"description\": \"" + std::string(bytes, '#') + "\"}";
  };
  auto res = c.Post("/render", body(std::size_t(9) << 20), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  res = c.Post("/render", body((std::size_t(32) << 20) + 1), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
}

TEST(LiveServer, RendersTheWavesAndSamplesOfADescription) {
  live_server s;
  const json r = render(s, kalvox_test::minimal_bank_description);
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["status"], 0);
  EXPECT_TRUE(r["diagnostics"].empty());
  ASSERT_EQ(r["waves"].size(), 1u);
  EXPECT_EQ(r["waves"][0]["samples"], json::array({0}));
  ASSERT_EQ(r["samples"].size(), 1u);
  const json& sample = r["samples"][0];
  EXPECT_EQ(sample["low"], 69);
  EXPECT_EQ(sample["high"], 69);
  EXPECT_EQ(sample["center"], 69);
  EXPECT_NEAR(sample["frequency"].get<double>(), 441.0, 0.01);
  // 100 points a cycle at 441 Hz, and the two the sampler reads past the end.
  EXPECT_EQ(sample["points"].size(), 102u);
  EXPECT_NE(r["log"].get<std::string>().find("Samples:"), std::string::npos);
}

// Compressing megabytes of a large bank's answer costs seconds and saves
// nothing on the loopback.
TEST(LiveServer, SendsAnswersUncompressedWhateverTheBrowserAccepts) {
  live_server s;
  httplib::Client c = s.client();
  auto res = c.Post("/render", {{"Accept-Encoding", "gzip, deflate, br"}},
                    json{{"description", kalvox_test::minimal_bank_description}}.dump(),
                    "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_FALSE(res->has_header("Content-Encoding"));
  EXPECT_EQ(read_answer(res->body)["status"], 0);
}

TEST(LiveServer, ReportsAMistakeAtItsLineAndColumn) {
  live_server s;
  const json r = render(s, "file bank\nvoice Tone Xx\nwave\n");
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["status"], 1);
  ASSERT_EQ(r["diagnostics"].size(), 1u);
  const json& d = r["diagnostics"][0];
  EXPECT_EQ(d["line"], 2);
  EXPECT_EQ(d["column"], 12);
  EXPECT_EQ(d["severity"], "error");
  EXPECT_EQ(d["message"], "Unknown Category.");
  EXPECT_FALSE(d["notes"].empty());
  EXPECT_TRUE(r["samples"].empty());
}

TEST(LiveServer, TheFileStatementsFolderIsDroppedAndNothingEscapesTheRender) {
  // Render folders are made below `tmp`; a bank named up and out of one
  // would land in `tmp` itself.
  kalvox_test::temp_dir tmp;
  render_folders_in here(tmp.path());
  live_server s;
  for (const char* name : {"x", "sub/x", "../x", "../../x", "/x", "a/b/c/x"}) {
    const json r = render(s, std::string("file ") + name +
                                 "\nvoice Tone Wv\nwave\nsample 69 69 69 441\nharmonic 1 0\n");
    ASSERT_TRUE(r.is_object()) << name;
    EXPECT_EQ(r["status"], 0) << name;
    EXPECT_EQ(r["log"].get<std::string>().rfind("Output File:  x.s1m\n", 0), 0u) << name;
    EXPECT_EQ(r["samples"].size(), 1u) << name;
  }
  EXPECT_TRUE(render_folders(tmp).empty());
}

TEST(LiveServer, ShowsEachSamplesHarmonicsUnderItsPeakAndTheMindbaLine) {
  live_server s;
  const json r = render(s,
                        "file bank\noption mindba -50\nvoice Tone Wv\nwave\n"
                        "sample 60 0 64 441\nharmonic 1 0\nharmonic 3 -6\n"
                        "sample 72 65 127 882\nharmonic 2 -20\n");
  ASSERT_TRUE(r.is_object());
  ASSERT_EQ(r["status"], 0);
  EXPECT_EQ(r["mindba"], -50.0);
  ASSERT_EQ(r["samples"].size(), 2u);
  const json& low = r["samples"][0];
  EXPECT_EQ(low["period"], 100.0);
  EXPECT_EQ(low["harmonics"]["numbers"], json::array({1, 3}));
  // Levels under the cycle's own peak: their difference is the recipe's.
  const double first = low["harmonics"]["levels"][0], third = low["harmonics"]["levels"][1];
  EXPECT_NEAR(third - first, -6.0, 0.002);
  EXPECT_LT(first, 0.0);
  // The mindba line where the recipe's -50 dB lands on that scale.
  EXPECT_NEAR(low["harmonics"]["threshold"].get<double>() - first, -50.0, 0.002);
  // A single harmonic is its cycle's peak, whatever its level, give or
  // take the peak falling between two points: just above 0 dB.
  const json& high = r["samples"][1];
  EXPECT_EQ(high["period"], 50.0);
  EXPECT_EQ(high["harmonics"]["numbers"], json::array({2}));
  EXPECT_GT(high["harmonics"]["levels"][0].get<double>(), 0.0);
  EXPECT_LT(high["harmonics"]["levels"][0].get<double>(), 0.05);
}

TEST(LiveServer, StopsARenderOverItsTimeBudget) {
  live_server s({"--time-limit", "1.5"});
  const json r = render(s, deep_description());
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["status"], -1);
  EXPECT_EQ(r["stopped"],
            "Stopped: this description takes longer than 1.5 s to make, the most one render may "
            "take.");
  EXPECT_TRUE(r["samples"].empty());
  // The next render has its own budget.
  EXPECT_EQ(render(s, kalvox_test::minimal_bank_description)["status"], 0);
}

TEST(LiveServer, KeepsARenderInsideItsMemoryBudget) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own reservations leave no room to limit";
#endif
  // 128 samples of a third of a hertz: 16 million points to make and show.
  std::string d = "file long\noption lowfreq 0.1\nvoice Long Wv 0 0 127\nwave\n";
  for (int n = 0; n < 128; ++n)
    d += "sample " + std::to_string(n) + " " + std::to_string(n) + " " + std::to_string(n) +
         " 0.35\nharmonic 1 0\n";
  {
    // Under the budget kalvox refuses in its own words, and the page shows them.
    live_server s({"--memory-limit", "64"});
    const json r = render(s, d);
    ASSERT_TRUE(r.is_object());
    EXPECT_EQ(r["status"], 1);
    ASSERT_EQ(r["diagnostics"].size(), 1u);
    EXPECT_EQ(r["diagnostics"][0]["message"], "Unable to allocate sample memory.");
    EXPECT_EQ(render(s, kalvox_test::minimal_bank_description)["status"], 0);
  }
  // What kalvox can make, the page's answer can carry: its points go as
  // 16-bit words, not as text several times their size.
  live_server s({"--memory-limit", "128"});
  const json r = render(s, d);
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["status"], 0);
  EXPECT_EQ(r["samples"].size(), 128u);
}

TEST(LiveServer, DropsARenderThatANewerOneOfItsPageMadeUseless) {
  live_server s;
  // The slow render of an edit the musician has typed past.
  auto older = std::async(std::launch::async, [&s] {
    return post(s, "/render", {{"description", deep_description()}, {"page", "p"}, {"serial", 1}});
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto newer = post(s, "/render",
                    {{"description", kalvox_test::minimal_bank_description}, {"page", "p"}, {"serial", 2}});
  ASSERT_TRUE(newer);
  EXPECT_EQ(newer->status, 200);
  ASSERT_EQ(older.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  auto dropped = older.get();
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->status, 409);
  EXPECT_EQ(json::parse(dropped->body), json({{"stale", true}}));
  // One that arrives after a newer one of its page is dropped at once;
  // another page's is not.
  auto late = post(s, "/render",
                   {{"description", kalvox_test::minimal_bank_description}, {"page", "p"}, {"serial", 1}});
  ASSERT_TRUE(late);
  EXPECT_EQ(late->status, 409);
  auto other = post(s, "/render",
                    {{"description", kalvox_test::minimal_bank_description}, {"page", "q"}, {"serial", 1}});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);
}

// Downloads are what kalvox and kalvox-bank write for the same text, run
// by hand in a folder with the same blank template.
// Each render is a process of its own; the voices one made are taken by
// the next where the edit left them as they were, and the bank is still
// byte for byte the one kalvox makes.
TEST(LiveServer, AnEditKeepsTheBankKalvoxMakes) {
  const auto two_voices = [](const std::string& level) {
    return "file tone\nvoice Soft Or 0 0 127 voice\nset\nfilter lowpass 0 -12\nsplit 12\n"
           "condition >= 1\nvoice Tone Wv\nwave\nsample 69 0 127 441\nharmonic 1 0\n"
           "harmonic 2 " + level + "\n";
  };
  live_server s;
  for (const char* level : {"-12", "-13", "-12"}) {
    SCOPED_TRACE(level);
    const std::string description = two_voices(level);
    EXPECT_EQ(render(s, description)["status"], 0);
    const kalvox_test::run_result made = kalvox_test::run_description(description, "tone");
    ASSERT_EQ(made.status, 0);
    auto res = post(s, "/download/bank", {{"description", description}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_TRUE(res->body == std::string(made.bank.begin(), made.bank.end()));
  }
}

TEST(LiveServer, DownloadsTheFilesKalvoxAndKalvoxBankWrite) {
  const std::string voice = "voice Tone Wv\nwave\nsample 69 0 127 441\nharmonic 1 0\nharmonic 2 -12\n";
  // The listing is the log of the description with "option logws" where
  // the page's text has a comment: the same lines in the same places.
  const std::string description = "file sub/tone\n#\n" + voice;
  const std::string here = "file tone\n#\n" + voice;
  kalvox_test::temp_dir dir;
  kalvox_test::write_description_and_template(dir, here);
  const kalvox_test::run_result made = kalvox_test::run_in(dir, {"desc.txt"}, "tone");
  ASSERT_EQ(made.status, 0);
  const kalvox_test::run_result sf2 =
      kalvox_test::run_in(dir, {"sf2", "tone.s1m"}, "tone", "", KALVOX_BANK_BIN);
  ASSERT_EQ(sf2.status, 0);
  kalvox_test::temp_dir listed;
  kalvox_test::write_description_and_template(listed, "file tone\noption logws\n" + voice);
  const kalvox_test::run_result listing = kalvox_test::run_in(listed, {"desc.txt"}, "tone");
  ASSERT_EQ(listing.status, 0);

  const struct {
    const char* what;
    std::string name;
    std::string bytes;
  } table[] = {
      {"bank", "tone.s1m", std::string(made.bank.begin(), made.bank.end())},
      {"log", "tone.log", made.log},
      {"soundfont", "tone.sf2", [&] {
         const auto b = dir.read_bytes("tone.sf2");
         return std::string(b.begin(), b.end());
       }()},
      {"listing", "tone-listing.log", listing.log},
  };
  live_server s;
  for (const auto& row : table) {
    auto res = post(s, std::string("/download/") + row.what, {{"description", description}});
    ASSERT_TRUE(res) << row.what;
    EXPECT_EQ(res->status, 200) << row.what;
    EXPECT_EQ(res->get_header_value("Content-Disposition"),
              "attachment; filename=\"" + row.name + "\"; filename*=UTF-8''" + row.name)
        << row.what;
    EXPECT_TRUE(res->body == row.bytes) << row.what;
    // A description that makes no bank has nothing to download.
    auto refused = post(s, std::string("/download/") + row.what,
                        {{"description", "file bank\nvoice Tone Xx\n"}});
    ASSERT_TRUE(refused) << row.what;
    EXPECT_EQ(refused->status, 422) << row.what;
    EXPECT_EQ(json::parse(refused->body)["error"], "This description makes no bank to download.");
  }
  EXPECT_NE(listing.log.find("generated waves"), std::string::npos) << listing.log;
}

TEST(LiveServer, SavesTheDescriptionWholeInPlaceOfItsFile) {
  kalvox_test::temp_dir dir;
  dir.write("tone.txt", std::string("# first\n"));
  ASSERT_EQ(chmod(dir.file("tone.txt").c_str(), 0600), 0);
  live_server s({dir.file("tone.txt")});
  const std::string edited = std::string(kalvox_test::minimal_bank_description) + "# edited\n";
  auto res = save(s, edited);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(json::parse(res->body)["saved"], dir.file("tone.txt"));
  EXPECT_EQ(dir.read_text("tone.txt"), edited);
  EXPECT_EQ(dir.list(), std::vector<std::string>{"tone.txt"});
  struct stat saved;
  ASSERT_EQ(stat(dir.file("tone.txt").c_str(), &saved), 0);
  EXPECT_EQ(saved.st_mode & 0777, 0600u);

  // Without a file named at the start there is nowhere to save to.
  live_server nameless;
  auto refused = post(nameless, "/save", {{"description", edited}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 409);
}

// Ctrl-C, a closed terminal or a kill, while a render's folder is there:
// the server stops in good order, and the folder goes with it.
TEST(LiveServer, StopsAtOnceOnEachStopSignalWhileARenderRuns) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    kalvox_test::temp_dir tmp;
    render_folders_in here(tmp.path());
    live_server s;
    auto slow = std::async(std::launch::async, [&s] {
      return post(s, "/render", {{"description", deep_description()}});
    });
    ASSERT_NE(await_render_folder(tmp, s.pid()), "");
    const auto asked = std::chrono::steady_clock::now();
    const int status = s.stop(sig);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    slow.wait();
    EXPECT_EQ(tmp.list(), std::vector<std::string>{});
  }
}

// The server's own processes: the render waiting for its job, and any
// render running.
std::vector<pid_t> children_of(pid_t server) {
  std::vector<pid_t> children;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::FILE* f = std::fopen((e.path() / "stat").c_str(), "r");
    if (f == nullptr) continue;
    char text[1024] = {};
    const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    // The parent is the second field after the name's closing parenthesis.
    const char* after = std::strrchr(text, ')');
    char state = 0;
    int parent = 0;
    if (n > 0 && after != nullptr && std::sscanf(after + 1, " %c %d", &state, &parent) == 2 &&
        parent == server && state != 'Z')
      children.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return children;
}

std::vector<pid_t> await_children(pid_t server, std::size_t count) {
  std::vector<pid_t> children;
  for (int k = 0; k < 500 && (children = children_of(server)).size() != count; ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return children;
}

TEST(LiveServer, ARenderProcessKilledWhileItWaitsIsReplaced) {
  live_server s;
  EXPECT_EQ(render(s, kalvox_test::minimal_bank_description)["status"], 0);
  // One render process waits for the next render's job.
  const std::vector<pid_t> waiting = await_children(s.pid(), 1);
  ASSERT_EQ(waiting.size(), 1u);
  kill(waiting[0], SIGKILL);
  // Dead (a zombie the server has not waited for is a child no more).
  EXPECT_EQ(await_children(s.pid(), 0).size(), 0u);
  const json r = render(s, kalvox_test::minimal_bank_description);
  EXPECT_EQ(r["status"], 0) << r.dump();
  EXPECT_EQ(render(s, kalvox_test::minimal_bank_description)["status"], 0);
}

TEST(LiveServer, LeavesNoProcessBehindWhenItStopsOrIsKilled) {
  for (const int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    live_server s;
    EXPECT_EQ(render(s, kalvox_test::minimal_bank_description)["status"], 0);
    const std::vector<pid_t> waiting = await_children(s.pid(), 1);
    ASSERT_EQ(waiting.size(), 1u);
    s.stop(sig);
    bool gone = false;
    for (int k = 0; k < 300 && !gone; ++k) {
      gone = kill(waiting[0], 0) != 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
  }
}

TEST(LiveServer, RendersSeveralRequestsAtOnce) {
  live_server s;
  std::vector<std::future<json>> answers;
  for (int i = 0; i < 6; ++i)
    answers.push_back(std::async(std::launch::async,
                                 [&s] { return render(s, kalvox_test::minimal_bank_description); }));
  for (auto& a : answers) {
    const json r = a.get();
    ASSERT_TRUE(r.is_object());
    EXPECT_EQ(r["status"], 0);
    EXPECT_EQ(r["samples"].size(), 1u);
  }
}

TEST(LiveServer, RefusesAWrongCommandLine) {
  const struct {
    std::vector<std::string> args;
    int status;
  } table[] = {
      {{"--port"}, 2},
      {{"--port", "x"}, 2},
      {{"--port", "0"}, 2},
      {{"--port", "65536"}, 2},
      {{"--port", "80.5"}, 2},
      {{"--time-limit"}, 2},
      {{"--time-limit", "0"}, 2},
      {{"--time-limit", "nan"}, 2},
      {{"--memory-limit", "15"}, 2},
      {{"--memory-limit", "100.5"}, 2},
      {{"--verbose"}, 2},
      {{"a.txt", "b.txt"}, 2},
      {{"/nonexistent/description.txt"}, 1},
  };
  for (const auto& row : table) {
    live_server s(row.args);
    EXPECT_EQ(s.address, "") << row.args[0];
    EXPECT_EQ(s.wait(), row.status) << row.args[0];
  }
}

TEST(LiveServer, OpensWithTheDescriptionGiven) {
  kalvox_test::temp_dir dir;
  dir.write("tone.txt", std::string(kalvox_test::minimal_bank_description));
  live_server s({dir.file("tone.txt")});
  httplib::Client c = s.client();
  auto res = c.Get("/description");
  ASSERT_TRUE(res);
  EXPECT_EQ(json::parse(res->body)["description"], kalvox_test::minimal_bank_description);
}

// The page's first render is of its file as the server reads it, with the
// version read; a file changed since the page read its text has another.
TEST(LiveServer, MakesItsFileAsItIsOnDiskWithItsVersion) {
  kalvox_test::temp_dir dir;
  dir.write("tone.txt", std::string(kalvox_test::minimal_bank_description));
  live_server s({dir.file("tone.txt")});
  const auto from_file = [&s](const std::string& sent) {
    return s.client().Post("/render?page=p&serial=1&from=file", sent, "text/plain; charset=utf-8");
  };
  auto read = s.client().Get("/description");
  ASSERT_TRUE(read);
  const std::string version = json::parse(read->body)["version"];
  // Whatever the body holds: the file is what is made.
  auto made = from_file("file other\n");
  ASSERT_TRUE(made);
  ASSERT_EQ(made->status, 200);
  EXPECT_EQ(made->get_header_value("X-Kalvox-Version"), version);
  json answer = read_answer(made->body);
  EXPECT_EQ(answer["status"], 0);
  EXPECT_EQ(answer["samples"].size(), 1u);

  dir.write("tone.txt", std::string(kalvox_test::minimal_bank_description) + "# edited\nvoice\n");
  made = from_file("");
  ASSERT_TRUE(made);
  EXPECT_NE(made->get_header_value("X-Kalvox-Version"), version);
  answer = read_answer(made->body);
  EXPECT_EQ(answer["status"], 1);
  // A render of the text sent says nothing of the file.
  auto sent = s.client().Post("/render?page=p&serial=3", kalvox_test::minimal_bank_description,
                              "text/plain; charset=utf-8");
  ASSERT_TRUE(sent);
  EXPECT_FALSE(sent->has_header("X-Kalvox-Version"));
}

// Started on no file, or on one not there yet, the file is an empty
// description.
TEST(LiveServer, MakesAnEmptyDescriptionWhenThereIsNoFile) {
  kalvox_test::temp_dir dir;
  live_server none;
  live_server absent({dir.file("new.txt")});
  for (const live_server* s : {&none, &absent}) {
    auto made = s->client().Post("/render?page=p&serial=1&from=file", "", "text/plain; charset=utf-8");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->status, 200);
    auto read = s->client().Get("/description");
    ASSERT_TRUE(read);
    EXPECT_EQ(made->get_header_value("X-Kalvox-Version"), json::parse(read->body)["version"]);
    EXPECT_EQ(read_answer(made->body)["status"], 1);
  }
}

TEST(LiveServer, StopsCleanlyOnCtrlC) {
  live_server s;
  ASSERT_GT(s.port, 0);
  const int status = s.interrupt();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace live_server_test
