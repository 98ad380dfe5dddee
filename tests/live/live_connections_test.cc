// The live server left open all day on a machine that others share:
// connections that are slow, idle, flooding or crafted, with no token or
// with one, cannot stall the page, grow the server, or get a body past its
// limit; a large bank is sent as it is read; and the server starts only on
// a description it can read to its end.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/run_kalvox.h"
#include "live/live_harness.h"

using namespace kalvox_test;
using namespace live_test;

namespace live_connections_test {

// A connection of our own to the server, written to and read as raw bytes.
class raw_connection {
 public:
  explicit raw_connection(int port, int timeout_seconds = 30) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const timeval wait{timeout_seconds, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    open_ = connect(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
  }
  ~raw_connection() { close(fd_); }
  raw_connection(const raw_connection&) = delete;
  raw_connection& operator=(const raw_connection&) = delete;

  bool open() const { return open_; }
  // False once the server no longer takes what is sent.
  bool send(const std::string& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // Everything the server sends until it closes the connection (or the
  // timeout passes).
  std::string read_all() {
    std::string got;
    char buf[65536];
    for (ssize_t n; (n = recv(fd_, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    return got;
  }
  // Whether the server has closed the connection.
  bool closed_by_server() {
    char c;
    return recv(fd_, &c, 1, MSG_DONTWAIT) == 0;
  }

 private:
  int fd_ = -1;
  bool open_ = false;
};

std::size_t answers_in(const std::string& bytes) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = bytes.find("HTTP/1.1 ", at)) != std::string::npos; at += 9) ++n;
  return n;
}

std::string status_of(const std::string& bytes) { return bytes.substr(0, bytes.find("\r\n")); }

// The most the process has held resident, in kB (VmHWM). The sanitizers'
// own books would be counted too: there, nothing to compare.
#ifdef KALVOX_SANITIZE
constexpr long most_resident_kb = 1L << 40;
#else
constexpr long most_resident_kb = 64 * 1024;
#endif

long peak_resident_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

std::string host(const live_server& s) { return "Host: 127.0.0.1:" + std::to_string(s.port) + "\r\n"; }

std::string token(const live_server& s) { return "X-Kalvox-Token: " + s.token + "\r\n"; }

// A request refused on its headers has its body read as nothing: a request
// hidden in it is never made, the save it carries least of all.
TEST(LiveConnections, ARefusedRequestsBodyIsNeverTakenForTheNextRequest) {
  temp_dir dir;
  dir.write("tone.txt", std::string("# mine\n"));
  live_server s({dir.file("tone.txt")});
  const std::string hidden_body = R"({"description": "# smuggled\n", "force": true})";
  const std::string hidden = "POST /save HTTP/1.1\r\n" + host(s) + token(s) +
                             "Content-Type: application/json\r\nContent-Length: " +
                             std::to_string(hidden_body.size()) + "\r\n\r\n" + hidden_body;
  raw_connection c(s.port);
  ASSERT_TRUE(c.open());
  // No token: refused before its body is read.
  ASSERT_TRUE(c.send("POST /render HTTP/1.1\r\n" + host(s) + "Content-Length: " +
                     std::to_string(hidden.size()) + "\r\n\r\n" + hidden));
  const std::string got = c.read_all();
  EXPECT_EQ(status_of(got), "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(answers_in(got), 1u) << got;
  EXPECT_EQ(dir.read_text("tone.txt"), "# mine\n");
}

// A body is limited as it is read, however it comes; an encoded one, which
// would be another size once decoded, is refused. Neither is rendered or
// saved.
TEST(LiveConnections, ABodyIsLimitedWhateverItsEncoding) {
  temp_dir dir;
  dir.write("tone.txt", std::string("# mine\n"));
  live_server s({dir.file("tone.txt")});
  // Past the 32 MB that the largest description needs.
  const std::string too_large =
      R"({"force": true, "description": ")" + std::string(33 << 20, '#') + "\"}";
  std::string chunked;
  for (std::size_t at = 0; at < too_large.size(); at += 65536) {
    const std::string piece = too_large.substr(at, 65536);
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    chunked += size + piece + "\r\n";
  }
  chunked += "0\r\n\r\n";
  const struct {
    const char* what;
    std::string headers;
    std::string body;
    const char* status;
  } rows[] = {
      {"chunked, 33 MB", "Transfer-Encoding: chunked\r\n", chunked,
       "HTTP/1.1 413 Content Too Large"},
      {"told 33 MB", "Content-Length: " + std::to_string(too_large.size()) + "\r\n",
       too_large, "HTTP/1.1 413 Content Too Large"},
      {"gzip", "Content-Encoding: gzip\r\nContent-Length: 4\r\n", "\x1f\x8b\x08\x00",
       "HTTP/1.1 415 Unsupported Media Type"},
      {"deflate, chunked", "Content-Encoding: deflate\r\nTransfer-Encoding: chunked\r\n",
       "4\r\nabcd\r\n0\r\n\r\n", "HTTP/1.1 415 Unsupported Media Type"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    for (const char* path : {"/save", "/render"}) {
      raw_connection c(s.port);
      ASSERT_TRUE(c.open());
      c.send(std::string("POST ") + path + " HTTP/1.1\r\n" + host(s) + token(s) +
             "Content-Type: application/json\r\n" + r.headers + "\r\n");
      c.send(r.body);
      EXPECT_EQ(status_of(c.read_all()), r.status) << path;
      EXPECT_EQ(dir.read_text("tone.txt"), "# mine\n");
    }
  }
}

// Headers without end, with a foreign Host that is only looked at once
// they are read: each connection is cut at 64 KB, and the server stays
// small.
TEST(LiveConnections, AFloodOfHeadersIsCutShortAndLeavesTheServerSmall) {
  live_server s;
  auto flood = [&s] {
    raw_connection c(s.port);
    if (!c.open()) return std::string("no connection");
    c.send("GET / HTTP/1.1\r\nHost: attacker.example\r\n");
    const std::string header = "X-Flood: " + std::string(1000, 'y') + "\r\n";
    std::string block;
    for (int k = 0; k < 100; ++k) block += header;
    // 100 MB offered, in blocks of 100 KB, until the server stops taking.
    for (int k = 0; k < 1000 && c.send(block); ++k) {
    }
    return status_of(c.read_all());
  };
  auto a = std::async(std::launch::async, flood), b = std::async(std::launch::async, flood);
  for (auto* f : {&a, &b}) {
    const std::string status = f->get();
    EXPECT_TRUE(status.empty() || status == "HTTP/1.1 431 Request Header Fields Too Large")
        << status;
  }
  EXPECT_EQ(render(s, minimal_bank_description)["status"], 0);
  const long peak = peak_resident_kb(s.pid());
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, most_resident_kb) << "kB resident at the most";
}

// Connections that drip their headers a byte at a time, and connections
// that say nothing at all, do not hold up the page: its render is answered
// while they are all still open; those that drip are cut once their
// headers' time is up.
TEST(LiveConnections, SlowAndIdleConnectionsDoNotHoldUpThePage) {
  live_server s;
  std::vector<std::unique_ptr<raw_connection>> slow, idle;
  for (int k = 0; k < 16; ++k) {
    slow.push_back(std::make_unique<raw_connection>(s.port));
    idle.push_back(std::make_unique<raw_connection>(s.port));
    ASSERT_TRUE(slow.back()->open() && idle.back()->open());
    slow.back()->send("G");
  }
  EXPECT_EQ(render(s, minimal_bank_description)["status"], 0);
  for (auto& c : slow) EXPECT_FALSE(c->closed_by_server()) << "the page waited for them";
  // A byte a second, never a whole request: cut all the same.
  const std::string rest = "ET / HTTP/1.1\r\n" + host(s) + "X-Drip: " + std::string(60, 'z');
  bool all_cut = false;
  for (std::size_t at = 0; at < rest.size() && !all_cut; ++at) {
    all_cut = true;
    for (auto& c : slow) all_cut = !c->send(rest.substr(at, 1)) && all_cut;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  for (auto& c : slow) EXPECT_TRUE(c->closed_by_server() || !c->send("z"));
}

// A download whose client hangs up is given up, its render ended; one that
// stays is sent as it is read from the file, never held whole.
TEST(LiveConnections, ADownloadIsSentAsItIsReadAndEndsWithItsClient) {
  temp_dir tmp;
  render_folders_in here(tmp.path());
  live_server s({"--time-limit", "600"});
  {
    raw_connection c(s.port);
    ASSERT_TRUE(c.open());
    const std::string body = json{{"description", deep_description()}}.dump();
    c.send("POST /download/bank HTTP/1.1\r\n" + host(s) + token(s) +
           "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body);
    ASSERT_NE(await_render_folder(tmp, s.pid()), "");
  }
  // Ten minutes of render, given up within moments of the hang-up.
  for (int k = 0; k < 300 && !render_folders(tmp).empty(); ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(render_folders(tmp), std::vector<std::string>{}) << "the render went on for nobody";

  // Twelve samples of 4.41 million points: a bank of about 106 MB.
  std::string big = "file big\noption lowfreq 0.01\nvoice Deep Wv 0 0 127\nwave\n";
  for (int n = 0; n < 12; ++n)
    big += "sample " + std::to_string(n) + " " + std::to_string(n) + " " + std::to_string(n) +
           " 0.01\nharmonic 1 0\n";
  auto res = post(s, "/download/bank", {{"description", big}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_GT(res->body.size(), 100u << 20);
  EXPECT_LT(peak_resident_kb(s.pid()), most_resident_kb) << "kB resident at the most";
}

// A render may write files up to its limit: a description of a few lines
// that asks for more is stopped, and says so.
TEST(LiveConnections, ARenderPastItsFileLimitIsStopped) {
  live_server s({"--file-limit", "16"});
  std::string big = "file big\noption lowfreq 0.01\nvoice Deep Wv 0 0 127\nwave\n";
  for (int n = 0; n < 3; ++n)
    big += "sample " + std::to_string(n) + " " + std::to_string(n) + " " + std::to_string(n) +
           " 0.01\nharmonic 1 0\n";
  const std::string said =
      "Stopped: this description makes a file of more than 16 MB, the most one render may write.";
  const json r = render(s, big);
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["status"], 1);
  EXPECT_EQ(r.value("stopped", ""), said);
  auto res = post(s, "/download/bank", {{"description", big}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 422);
  EXPECT_EQ(json::parse(res->body)["error"], said);
}

// The description must be a file that can be read to its end: a folder, a
// pipe or a device is refused at once, with a message.
TEST(LiveConnections, StartsOnlyOnADescriptionThatIsAFile) {
  temp_dir dir;
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string said;
  } rows[] = {
      {dir.path(), dir.path() + " is not a file."},
      {dir.file("pipe"), dir.file("pipe") + " is not a file."},
      {"/dev/zero", "/dev/zero is not a file."},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    const std::string err = dir.file("err.txt");
    const std::string cmd = "timeout 20 '" KALVOX_LIVE_BIN "' '" + r.path + "' >/dev/null 2>'" +
                            err + "' </dev/null";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(dir.read_text("err.txt"), "kalvox-live: " + r.said + "\n");
  }
}

// The port as it is written, digits alone; and a server on the web's own
// port is named as a browser names it, without the port.
TEST(LiveConnections, ThePortIsReadStrictlyAndPort80IsNamedWithoutIt) {
  for (const char* port : {" 8080", "8080 ", "0x1f90", "+8080", "8080.0", "1e3", "08080x"}) {
    SCOPED_TRACE(port);
    live_server s({"--port", port});
    EXPECT_EQ(s.address, "");
    EXPECT_EQ(s.wait(), 2);
  }
  live_server web({"--port", "80"});
  if (web.port != 80) GTEST_SKIP() << "port 80 is taken, or not ours to listen on";
  httplib::Client c = web.client();
  auto res = c.Get("/description", {{"Host", "127.0.0.1"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

// What the page saves goes over the file as the page last read it: a file
// that another editor changed meanwhile is not overwritten without the
// musician's word, and the page reads what was saved last.
TEST(LiveConnections, ASaveNeverOverwritesAnotherEditorsChangeUnasked) {
  temp_dir dir;
  dir.write("tone.txt", std::string("# first\n"));
  live_server s({dir.file("tone.txt")});
  httplib::Client c = s.client();
  auto read = [&c] { return json::parse(c.Get("/description")->body); };
  const json first = read();
  EXPECT_EQ(first["description"], "# first\n");

  ASSERT_EQ(save(s, "# saved by the page\n")->status, 200);
  const json second = read();
  EXPECT_EQ(second["description"], "# saved by the page\n");
  EXPECT_NE(second["version"], first["version"]);

  // Another editor writes the file: the page's save over the version it
  // read is refused, and the other editor's text stays.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  dir.write("tone.txt", std::string("# another editor's\n"));
  auto refused = post(s, "/save", {{"description", "# the page's\n"}, {"version", second["version"]}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 409);
  const json why = json::parse(refused->body);
  EXPECT_EQ(why["conflict"], true);
  EXPECT_EQ(why["error"], "The file changed on disk since the page read it.");
  EXPECT_EQ(dir.read_text("tone.txt"), "# another editor's\n");
  EXPECT_EQ(why["version"], read()["version"]);
  // Without the version the page read, no save is made either.
  EXPECT_EQ(post(s, "/save", {{"description", "# the page's\n"}})->status, 409);
  EXPECT_EQ(dir.read_text("tone.txt"), "# another editor's\n");

  // Told to, it overwrites.
  auto forced = post(s, "/save", {{"description", "# the page's\n"}, {"force", true}});
  ASSERT_TRUE(forced);
  EXPECT_EQ(forced->status, 200);
  EXPECT_EQ(dir.read_text("tone.txt"), "# the page's\n");
  EXPECT_EQ(json::parse(forced->body)["version"], read()["version"]);
}

}  // namespace live_connections_test
