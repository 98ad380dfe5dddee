/*
 * Starts kalvox-live as a forked child, directly or under the tracer that `launch::under` names,
 * and reads its first line of standard output for the address, port and token; `stop` and `wait`
 * then reap it through waitpid. The clients and the `post`, `save` and `render` helpers talk to it
 * over the loopback, with or without the token header. `read_answer` unpacks an answer: a
 * little-endian 32-bit length, that much JSON, then a data part aligned to 8 bytes whose lists the
 * JSON names by [offset, count]. The remaining helpers find a server's scratch folders by its pid
 * and start time, under a TMPDIR the test sets.
 */
#include "live/live_harness.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <thread>

namespace live_test {

namespace {

// The process that pid started first, as the system lists its children;
// -1 when it has none.
pid_t first_child(pid_t pid) {
  // The main thread's list of children, in the order they were started; under a tracer, the first
  // one is the server.
  const std::string list =
      "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  std::FILE* f = std::fopen(list.c_str(), "r");
  if (f == nullptr) return -1;
  long child = -1;
  // An empty list, before any child exists, fails the scan and gives -1.
  if (std::fscanf(f, "%ld", &child) != 1) child = -1;
  std::fclose(f);
  return static_cast<pid_t>(child);
}

}  // namespace

live_server::live_server(std::vector<std::string> args)
    : live_server(launch{std::move(args), {}, 0, {}}) {}

live_server::live_server(launch how) {
  // Made before the fork: other threads of the test may hold the
  // allocator's lock at that moment.
  std::vector<std::string> words = how.under;
  // Run directly, the server sees argv[0] as "kalvox-live" while execv is given the full path;
  // under a tracer, the binary's path follows the tracer's words as the program it starts.
  words.push_back(how.under.empty() ? "kalvox-live" : KALVOX_LIVE_BIN);
  words.insert(words.end(), how.args.begin(), how.args.end());
  // execv does no PATH search, so the tracer's first word must be a path, such as
  // "/usr/bin/strace".
  const std::string program = how.under.empty() ? KALVOX_LIVE_BIN : how.under[0];
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The soft and hard limits are the same, so the server cannot raise its own.
  const rlimit file_size{how.file_size_limit, how.file_size_limit};
  int out[2];
  // When the pipe fails, pid_ stays -1 and port 0, and the destructor signals nothing.
  if (pipe(out) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    // A test that dies leaves no server behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // 126 for a failed setup, set apart from 127 for a failed exec.
    if (how.file_size_limit != 0 && setrlimit(RLIMIT_FSIZE, &file_size) != 0) _exit(126);
    if (!how.folder.empty() && chdir(how.folder.c_str()) != 0) _exit(126);
    // Only standard output goes to the pipe; standard error stays the test's.
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // With the parent's write end closed, read sees end of file if the child exits before writing a
  // newline, instead of blocking.
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  address = line;
  server_ = how.under.empty() ? pid_ : first_child(pid_);
  const std::string prefix = "http://127.0.0.1:";
  // Any other line, such as an empty one from a server that exits at once, leaves port 0 and the
  // token empty.
  if (line.rfind(prefix, 0) != 0) return;
  port = std::stoi(line.substr(prefix.size()));
  token = line.substr(line.find("?token=") + 7);
}

live_server::~live_server() {
  // After wait or stop, pid_ is -1, so no second signal is sent.
  if (pid_ > 0) stop(SIGTERM);
}

int live_server::wait() {
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = server_ = -1;
  // A child ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int live_server::interrupt() { return stop(SIGINT); }

int live_server::stop(int sig) {
  // A tracer that started the server ignores the signals that stop it.
  kill(server_ > 0 ? server_ : pid_, sig);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = server_ = -1;
  return status;
}

httplib::Client live_server::client() const {
  httplib::Client c = stranger();
  c.set_default_headers({{"X-Kalvox-Token", token}});
  return c;
}

httplib::Client live_server::stranger() const {
  httplib::Client c("127.0.0.1", port);
  // Sixty seconds, so a long render is not cut off by the client.
  c.set_read_timeout(60, 0);
  return c;
}

httplib::Result post(const live_server& s, const std::string& path, const json& body) {
  httplib::Client c = s.client();
  return c.Post(path.c_str(), body.dump(), "application/json");
}

httplib::Result save(const live_server& s, const std::string& text) {
  httplib::Client c = s.client();
  auto read = c.Get("/description");
  // A failed or unparsable read sends an empty version.
  const json was = read && read->status == 200 ? json::parse(read->body, nullptr, false) : json();
  const std::string version = was.is_object() ? was.value("version", "") : "";
  return post(s, "/save", {{"description", text}, {"version", version}});
}

json render(const live_server& s, const std::string& description) {
  auto res = post(s, "/render", {{"description", description}});
  if (!res || res->status != 200) return json();
  return read_answer(res->body);
}

namespace {

// Little-endian, whatever the host's byte order.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

// The list named by [offset, count] of the data starting at start, as
// values of this kind: "int16", "int32" or "float32".
json list_at(const std::string& body, std::size_t start, const json& where, const char* kind) {
  json out = json::array();
  // The offset counts from the start of the data part, not of the body.
  const std::size_t at = start + where[0].get<std::size_t>(), count = where[1].get<std::size_t>();
  for (std::size_t i = 0; i < count; ++i) {
    if (std::string(kind) == "int16") {
      const auto* p = reinterpret_cast<const unsigned char*>(body.data() + at + 2 * i);
      // The bytes are combined as an int and then narrowed, so 0xFF 0xFF reads as -1.
      out.push_back(static_cast<std::int16_t>(p[0] | p[1] << 8));
    } else if (std::string(kind) == "int32") {
      out.push_back(static_cast<std::int32_t>(le32(body, at + 4 * i)));
    } else {
      const std::uint32_t bits = le32(body, at + 4 * i);
      float f;
      // memcpy carries the bits over unchanged as a float.
      std::memcpy(&f, &bits, sizeof f);
      out.push_back(f);
    }
  }
  return out;
}

}  // namespace

json read_answer(const std::string& body) {
  // A body shorter than a length, or one that opens with '{', is plain JSON.
  if (body.size() < 4 || body[0] == '{') return json::parse(body, nullptr, false);
  const std::size_t length = le32(body, 0);
  json answer = json::parse(body.substr(4, length), nullptr, false);
  // Rounded up to a multiple of 8: with a length of 37, 41 becomes 48.
  const std::size_t start = (4 + length + 7) / 8 * 8;
  // A failed parse or an answer without samples is returned as it is.
  if (!answer.is_object() || !answer.contains("samples")) return answer;
  for (json& sample : answer["samples"]) {
    if (sample.contains("points")) sample["points"] = list_at(body, start, sample["points"], "int16");
    if (!sample.contains("harmonics")) continue;
    json& h = sample["harmonics"];
    if (h.is_object()) {
      // A render's sample: the recipe's harmonics.
      h["numbers"] = list_at(body, start, h["numbers"], "int32");
      h["levels"] = list_at(body, start, h["levels"], "float32");
    } else if (h.is_array()) {
      // The fit of a sample the page plays: C_0 .. C_N, real and imaginary.
      h = list_at(body, start, h, "float32");
    }
  }
  return answer;
}

std::string deep_description() {
  std::string d = "file deep\noption lowfreq 0.01\nvoice Deep Wv 0 0 127\nwave\n";
  for (int n = 0; n < 128; ++n)
    d += "sample " + std::to_string(n) + " " + std::to_string(n) + " " + std::to_string(n) +
         " 0.01\nharmonic 1 0\n";
  return d;
}

render_folders_in::render_folders_in(const std::string& path) {
  const char* was = std::getenv("TMPDIR");
  had_ = was != nullptr;
  if (had_) was_ = was;
  // Overwrites any TMPDIR already set; the constructor has kept it for the destructor to put back.
  setenv("TMPDIR", path.c_str(), 1);
}

render_folders_in::~render_folders_in() {
  if (had_)
    setenv("TMPDIR", was_.c_str(), 1);
  else
    unsetenv("TMPDIR");
}


std::vector<std::string> under_strace(const std::string& trace_file, const std::string& calls,
                                      bool paths) {
  // -f follows every process started, and -qq leaves out strace's own attach and exit messages.
  std::vector<std::string> words = {"/usr/bin/strace", "-f", "-qq", "-o", trace_file};
  // The sanitizers' leak check cannot run under a tracer.
  words.insert(words.end(), {"-E", "ASAN_OPTIONS=detect_leaks=0", "-e", "trace=" + calls});
  if (paths) words.push_back("-y");
  return words;
}

unsigned long long start_of(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (f == nullptr) return 0;
  char text[1024];
  const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  // At most 1023 bytes are read, ended with a nul so that the search for ')' stops.
  text[n] = '\0';
  // The command's name, in parentheses, may itself hold blanks: the
  // fields are counted from after its closing one, the state being the
  // third.
  const char* at = std::strrchr(text, ')');
  // Each space after ')' begins the next field: at field 3 the first space is found, and at field
  // 22 the one just before the start time.
  for (int field = 3; at != nullptr && field <= 22; ++field) at = std::strchr(at + 1, ' ');
  return at == nullptr ? 0 : std::strtoull(at + 1, nullptr, 10);
}

std::string render_folder_start(pid_t server) {
  // The start time sets apart a later process that reuses the same pid.
  return "kalvox-live-" + std::to_string(server) + "-" + std::to_string(start_of(server)) + "-";
}

std::vector<std::string> render_folders(const kalvox_test::temp_dir& folder) {
  std::vector<std::string> names;
  const std::string voices = "-voices";
  for (const std::string& name : folder.list())
    if (name.size() < voices.size() || name.compare(name.size() - voices.size(), voices.size(), voices) != 0)
      names.push_back(name);
  return names;
}

std::string await_render_folder(const kalvox_test::temp_dir& folder, pid_t server) {
  const std::string start = render_folder_start(server);
  // Polled every 10 ms for at most a minute.
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < until) {
    for (const std::string& name : render_folders(folder))
      if (name.rfind(start, 0) == 0) return name;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

}  // namespace live_test
