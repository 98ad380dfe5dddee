// The live page's server, started as the musician starts it and attacked
// as a hostile page or another user of the machine would.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/run_kalvox.h"

namespace {

using nlohmann::json;

// kalvox-live as a child, with its first line read: the page's address.
class live_server {
 public:
  explicit live_server(std::vector<std::string> args = {}) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      args.insert(args.begin(), "kalvox-live");
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(KALVOX_LIVE_BIN, argv.data());
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    address = line;
    const std::string prefix = "http://127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) return;
    port = std::stoi(line.substr(prefix.size()));
    token = line.substr(line.find("?token=") + 7);
  }
  ~live_server() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Its exit status once it ends by itself.
  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Stops it as Ctrl-C would; its exit status.
  int interrupt() {
    kill(pid_, SIGINT);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(60, 0);
    return c;
  }
  std::string address;
  int port = 0;
  std::string token;

 private:
  pid_t pid_ = -1;
};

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
  std::string path;  // "TOKEN" is replaced by the server's token
  std::vector<std::pair<std::string, std::string>> headers;  // "PORT", "TOKEN" replaced
  std::string body;
  int status;
};

std::string fill(std::string text, const live_server& s) {
  for (const auto& [key, value] :
       {std::pair<std::string, std::string>{"TOKEN", s.token}, {"PORT", std::to_string(s.port)}}) {
    for (std::size_t at; (at = text.find(key)) != std::string::npos;)
      text.replace(at, key.size(), value);
  }
  return text;
}

TEST(LiveServer, AnswersHostileRequestsWithTheirStatusAndNoCorsHeaders) {
  const std::string good = R"({"description": "file bank\n"})";
  const std::vector<hostile_request> table = {
      {"no token", "GET", "/", {}, "", 403},
      {"wrong token", "GET", "/?token=00000000000000000000000000000000", {}, "", 403},
      {"token one digit short", "GET", "/?token=", {}, "", 403},
      {"wrong cookie", "GET", "/", {{"Cookie", "kalvox_token=0123"}}, "", 403},
      {"good cookie", "GET", "/", {{"Cookie", "kalvox_token=TOKEN"}}, "", 200},
      {"good token", "GET", "/?token=TOKEN", {}, "", 200},
      {"the page's script", "GET", "/live.js?token=TOKEN", {}, "", 200},
      {"foreign Host", "GET", "/?token=TOKEN", {{"Host", "attacker.example:PORT"}}, "", 403},
      {"loopback Host, other port", "GET", "/?token=TOKEN", {{"Host", "127.0.0.1:1"}}, "", 403},
      {"localhost Host", "GET", "/?token=TOKEN", {{"Host", "localhost:PORT"}}, "", 200},
      {"another site's Origin", "POST", "/render?token=TOKEN",
       {{"Origin", "http://attacker.example"}}, good, 403},
      {"own Origin", "POST", "/render?token=TOKEN", {{"Origin", "http://127.0.0.1:PORT"}}, good,
       200},
      {"malformed JSON", "POST", "/render?token=TOKEN", {}, "{\"description\": ", 400},
      {"JSON without a description", "POST", "/render?token=TOKEN", {}, "{\"text\": \"x\"}", 400},
      {"description not text", "POST", "/render?token=TOKEN", {}, "{\"description\": 5}", 400},
      {"up out of the assets", "GET", "/../../etc/passwd?token=TOKEN", {}, "", 404},
      {"up, encoded", "GET", "/%2e%2e/%2e%2e/etc/passwd?token=TOKEN", {}, "", 404},
      {"up, without the token", "GET", "/../../etc/passwd", {}, "", 403},
      {"a file of the build", "GET", "/CMakeCache.txt?token=TOKEN", {}, "", 404},
  };
  live_server s;
  ASSERT_GT(s.port, 0);
  for (const hostile_request& r : table) {
    httplib::Client c = s.client();
    httplib::Headers headers;
    for (const auto& [k, v] : r.headers) headers.emplace(k, fill(v, s));
    const std::string path = fill(r.path, s);
    auto res = std::string(r.method) == "GET"
                   ? c.Get(path.c_str(), headers)
                   : c.Post(path.c_str(), headers, r.body, "application/json");
    ASSERT_TRUE(res) << r.what;
    EXPECT_EQ(res->status, r.status) << r.what;
    EXPECT_FALSE(has_cors_header(*res)) << r.what;
  }
}

TEST(LiveServer, RefusesABodyOverOneMegabyte) {
  live_server s;
  httplib::Client c = s.client();
  const std::string huge = "{\"description\": \"" + std::string((1 << 20) + 1, '#') + "\"}";
  auto res = c.Post(("/render?token=" + s.token).c_str(), huge, "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
}

json render(const live_server& s, const std::string& description) {
  httplib::Client c = s.client();
  auto res = c.Post(("/render?token=" + s.token).c_str(), json{{"description", description}}.dump(),
                    "application/json");
  if (!res || res->status != 200) return json();
  return json::parse(res->body);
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

TEST(LiveServer, TheFileStatementsFolderIsNeverWrittenTo) {
  kalvox_test::temp_dir outside;
  live_server s;
  const std::string name = outside.path() + "/x";
  const json r = render(s, "file " + name + "\nvoice Tone Wv\nwave\nsample 69 69 69 441\n");
  ASSERT_TRUE(r.is_object());
  EXPECT_NE(r["status"], 0);
  EXPECT_TRUE(outside.list().empty());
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
  auto res = c.Get(("/description?token=" + s.token).c_str());
  ASSERT_TRUE(res);
  EXPECT_EQ(json::parse(res->body)["description"], kalvox_test::minimal_bank_description);
}

TEST(LiveServer, StopsCleanlyOnCtrlC) {
  live_server s;
  ASSERT_GT(s.port, 0);
  const int status = s.interrupt();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
