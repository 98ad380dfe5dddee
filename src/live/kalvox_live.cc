// kalvox-live: a page on the loopback where a description is edited and
// every wave and sample it makes is seen as it is typed.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "core/file_names.h"
#include "core/interrupts.h"
#include "core/leftovers.h"
#include "kalvox_bank/bank_reader.h"
#include "kalvox_bank/cycle_harmonics.h"
#include "kalvox_bank/cycle_loop.h"
#include "live/http_server.h"
#include "live/live_assets.h"
#include "live/live_command_line.h"
#include "live/live_guard.h"
#include "live/live_render.h"
#include "live/opened_file.h"
#include "live/sample_answer.h"
#include "live/whole_file.h"

namespace {

// What the page knows the description's file by: a save over a file that
// another editor changed meanwhile would lose that editor's text.
std::string version_of(const std::string& path) {
  struct stat st;
  // "absent" is nothing at all at the name: a link to nothing that someone
  // put there is not a new file to create, and a save never writes
  // through it.
  if (stat(path.c_str(), &st) != 0) return lstat(path.c_str(), &st) == 0 ? "a link to nothing" : "absent";
  return std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + "-" +
         std::to_string(st.st_size) + "-" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

// With its character set named, as the page's fetches expect.
const char* const json_type = "application/json; charset=utf-8";

http_answer json_answer(int status, const nlohmann::json& body) {
  http_answer a;
  a.status = status;
  a.type = json_type;
  a.text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return a;
}

// What the server keeps between requests.
struct live_server {
  std::string token;
  int port = 0;
  std::string description_path;  // where Save writes; empty: nowhere
  // A bank or sound file started on, as its description, until the first
  // save gives the text a file of its own.
  opened_file opened;
  render_budget budget;
  std::atomic<bool> stopping{false};
  // One save at a time: each looks at the file before it writes.
  std::mutex saving;
  // The newest render each open page has asked for: an older one still
  // waiting or running is of no use to it any more.
  std::mutex pages_mutex;
  std::map<std::string, double> newest;
  // The bank of each page's newest answer, open, for the harmonics of the
  // samples it plays.
  struct kept_bank {
    double serial = 0;
    int file = -1;
    std::uint64_t kept_at = 0;  // in the order banks are kept
  };
  std::map<std::string, kept_bank> banks;
  std::uint64_t banks_kept = 0;
  ~live_server() {
    for (auto& [page, kept] : banks) close(kept.file);
  }
};

// A page's id as its requests give it.
std::string page_of(const nlohmann::json& body) {
  return body.contains("page") && body["page"].is_string()
             ? body["page"].get<std::string>().substr(0, 64)
             : "";
}

double serial_of(const nlohmann::json& body) {
  return body.contains("serial") && body["serial"].is_number() ? body["serial"].get<double>() : 0;
}

// Keeps the bank of a page's answer, in place of an older one; a flood of
// page ids forgets the pages that rendered longest ago, not one the
// musician is playing.
void keep_bank(live_server& s, const nlohmann::json& body, int file) {
  const std::string page = page_of(body);
  if (page.empty()) {
    close(file);
    return;
  }
  std::lock_guard<std::mutex> lock(s.pages_mutex);
  auto& kept = s.banks[page];
  if (kept.file >= 0 && kept.serial > serial_of(body)) {
    close(file);
    return;
  }
  if (kept.file >= 0) close(kept.file);
  kept = {serial_of(body), file, ++s.banks_kept};
  if (s.banks.size() > 64) {
    auto oldest = s.banks.begin();
    for (auto it = s.banks.begin(); it != s.banks.end(); ++it)
      if (it->second.kept_at < oldest->second.kept_at) oldest = it;
    close(oldest->second.file);
    s.banks.erase(oldest);
  }
}

// Whether a render asked for by this request is still wanted while it
// waits and runs: not once the client has gone, nor, for a page's render,
// once that page has asked for a newer one.
std::function<bool()> wanted_until_newer(live_server& s, const http_request& q,
                                         const nlohmann::json& body) {
  const auto gone = q.client_gone;
  if (!body.contains("page") || !body["page"].is_string() || !body.contains("serial") ||
      !body["serial"].is_number())
    return [&s, gone] { return s.stopping.load() || gone(); };
  const std::string page = body["page"].get<std::string>().substr(0, 64);
  const double serial = body["serial"].get<double>();
  {
    std::lock_guard<std::mutex> lock(s.pages_mutex);
    // Ids are the page's own choice: a flood of them forgets the others,
    // which costs those pages no more than a stale picture drawn late.
    if (s.newest.size() >= 1024 && s.newest.count(page) == 0) s.newest.clear();
    double& newest = s.newest[page];
    if (serial > newest) newest = serial;
  }
  return [&s, page, serial, gone] {
    if (s.stopping || gone()) return true;
    std::lock_guard<std::mutex> lock(s.pages_mutex);
    const auto it = s.newest.find(page);
    return it != s.newest.end() && it->second > serial;
  };
}

// The JSON object of a body with its description, or a refusal. The page
// sends a render's description as the body itself, in plain text, with its
// page and serial in the address: a description made back from a bank is
// megabytes, which would cost more to write and read again as JSON than
// the bank does to make.
bool description_of(const http_request& q, nlohmann::json& body, http_answer& refused) {
  if (q.header("Content-Type").rfind("text/plain", 0) == 0) {
    body = {{"description", q.body}};
    const std::string page = q.argument("page"), serial = q.argument("serial");
    if (!page.empty()) body["page"] = page;
    char* end = nullptr;
    const double n = std::strtod(serial.c_str(), &end);
    if (!serial.empty() && *end == '\0' && std::isfinite(n)) body["serial"] = n;
    return true;
  }
  body = nlohmann::json::parse(q.body, nullptr, false);
  if (body.is_discarded() || !body.is_object() || !body.contains("description") ||
      !body["description"].is_string()) {
    refused = refusal(400, "The body must be JSON: {\"description\": \"...\"}, or the description as plain text.\n");
    return false;
  }
  return true;
}

const struct {
  const char* path;
  render_product product;
} downloads[] = {
    {"/download/bank", render_product::bank},
    {"/download/log", render_product::log},
    {"/download/soundfont", render_product::soundfont},
    {"/download/listing", render_product::listing},
};

// The requests that read, make or write a description: they need the token.
bool needs_token(const std::string& path) {
  if (path == "/description" || path == "/render" || path == "/save" || path == "/harmonics")
    return true;
  for (const auto& d : downloads)
    if (path == d.path) return true;
  return false;
}

// A download's name in its header: plain already (the render makes it
// so), given as RFC 6266 asks, both ways.
std::string attachment(const std::string& name) {
  const std::string plain = safe_file_name(name.substr(0, name.rfind('.')), "bank") +
                            (name.rfind('.') == std::string::npos ? "" : name.substr(name.rfind('.')));
  return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + plain;
}

// The description as its file holds it now, and the version read before
// it; false when the file is there but cannot be read.
struct on_disk {
  std::string path, text, version;
  std::string from;  // the bank or sound file the text was made from, unsaved
};
bool description_on_disk(live_server& s, on_disk& d) {
  {
    std::lock_guard<std::mutex> hold(s.saving);
    d.path = s.description_path;
    if (d.path.empty()) {
      d.text = s.opened.text;
      d.from = s.opened.from;
      return true;
    }
  }
  d.version = version_of(d.path);
  // A file named on the command line that does not exist yet is an empty
  // description, which the first save creates.
  return d.version == "absent" || read_whole_file(d.path, d.text);
}

http_answer read_description(live_server& s) {
  on_disk d;
  if (!description_on_disk(s, d)) return json_answer(500, {{"error", "Cannot read " + d.path + "."}});
  nlohmann::json answer = {{"description", d.text}, {"name", d.path}, {"version", d.version}};
  if (!d.from.empty()) answer["from"] = d.from;
  return json_answer(200, answer);
}

// The name a page started on no file saves under: a new description in
// the folder kalvox-live was started in, never a file that is there
// already, nor one hidden or outside it.
bool new_description_name(const nlohmann::json& body, std::string& name, std::string& why) {
  name = body.contains("name") && body["name"].is_string() ? body["name"].get<std::string>() : "";
  if (name.empty()) {
    why = "No description file was named when kalvox-live started: give the page a name to save under.";
    return false;
  }
  const bool described = name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0;
  bool plain = true;
  for (const unsigned char c : name) plain = plain && c >= 0x20 && c != 0x7f;
  if (!stays_in_folder(name) || name[0] == '.' || name.size() > 255 || !described || !plain) {
    why = "A description is saved under a name ending in .txt, in the folder kalvox-live was "
          "started in, with no / or control character and not starting with a dot.";
    return false;
  }
  if (version_of(name) != "absent") {
    why = name + " is there already: choose another name.";
    return false;
  }
  return true;
}

http_answer save(live_server& s, const http_request& q) {
  nlohmann::json body;
  http_answer refused;
  if (!description_of(q, body, refused)) return refused;
  std::lock_guard<std::mutex> one_at_a_time(s.saving);
  if (s.description_path.empty()) {
    std::string name, why;
    if (!new_description_name(body, name, why)) return json_answer(409, {{"error", why}});
    if (!write_whole_file(name, body["description"].get<std::string>()))
      return json_answer(500, {{"error", "Cannot save " + name + ": " + std::strerror(errno) + "."}});
    s.description_path = name;
    s.opened = opened_file();
    return json_answer(200, {{"saved", name}, {"version", version_of(name)}});
  }
  const std::string now = version_of(s.description_path);
  const bool forced = body.contains("force") && body["force"] == true;
  const std::string read = body.contains("version") && body["version"].is_string()
                               ? body["version"].get<std::string>()
                               : "";
  if (!forced && read != now)
    return json_answer(409, {{"error", "The file changed on disk since the page read it."},
                             {"conflict", true},
                             {"version", now}});
  if (!write_whole_file(s.description_path, body["description"].get<std::string>()))
    return json_answer(500, {{"error", "Cannot save " + s.description_path + ": " +
                                           std::strerror(errno) + "."}});
  return json_answer(200, {{"saved", s.description_path}, {"version", version_of(s.description_path)}});
}

// An answer of a JSON part and a binary one, as the page reads renders
// and harmonics (see sample_answer.h).
http_answer framed(std::string text) {
  http_answer a;
  a.type = "application/octet-stream";
  a.text = std::move(text);
  return a;
}

// The version of the file a render "from=file" made, in a header of its
// answer: the page reads the text beside it, and makes that text again
// should the file have changed in between.
const char* const version_header = "X-Kalvox-Version";

http_answer render(live_server& s, const http_request& q) {
  nlohmann::json body;
  http_answer refused;
  if (!description_of(q, body, refused)) return refused;
  // The page's first render is of its file, read here: a description of
  // megabytes need not reach the page and come back before it is made.
  std::string version;
  const bool from_file = q.argument("from") == "file";
  if (from_file) {
    on_disk d;
    if (!description_on_disk(s, d)) return json_answer(500, {{"error", "Cannot read " + d.path + "."}});
    // A file that changed while it was read is of no version the page
    // can have read.
    version = d.path.empty() || version_of(d.path) == d.version ? d.version : "changed";
    body["description"] = std::move(d.text);
  }
  const render_result r = render_description(body["description"].get<std::string>(),
                                             render_product::page, s.budget,
                                             wanted_until_newer(s, q, body));
  if (r.out_of_date) return json_answer(409, {{"stale", true}});
  // A render stopped, or not run, has no data part, but the same frame.
  http_answer a = framed(r.text.empty() ? framed_answer(r.answer.dump(-1, ' ', false,
                                                                      nlohmann::json::error_handler_t::replace),
                                                        answer_data())
                                        : r.text);
  if (!r.text.empty() && r.file >= 0) keep_bank(s, body, r.file);
  if (from_file) a.headers.emplace_back(version_header, version);
  return a;
}

// A page's bank replaced by a newer one while the keyboard asked for it:
// nothing wrong, so not an error in the browser's console, and the
// keyboard asks again for the newer one when it plays it.
http_answer stale_harmonics() {
  return framed(framed_answer(R"({"stale":true,"samples":[]})", answer_data()));
}

// The harmonics of samples of a page's newest bank, as the C++ fit finds
// them in the stored points, for the keyboard to make each cycle again
// with one inverse transform: C_0 .. C_N, each as two 32-bit floats.
http_answer harmonics(live_server& s, const http_request& q) {
  const nlohmann::json body = nlohmann::json::parse(q.body, nullptr, false);
  if (!body.is_object() || !body.contains("samples") || !body["samples"].is_array())
    return refusal(400, "The body must be JSON: {\"page\": \"...\", \"serial\": n, \"samples\": [...]}.\n");
  int file = -1;
  {
    std::lock_guard<std::mutex> lock(s.pages_mutex);
    const auto kept = s.banks.find(page_of(body));
    if (kept == s.banks.end() || kept->second.serial != serial_of(body))
      return stale_harmonics();
    file = dup(kept->second.file);
  }
  nlohmann::json answer = {{"samples", nlohmann::json::array()}};
  answer_data data;
  try {
    const bank b = read_bank("/proc/self/fd/" + std::to_string(file));
    close(file);
    file = -1;
    for (const nlohmann::json& index : body["samples"]) {
      if (!index.is_number_unsigned() || index.get<std::size_t>() >= b.samples.size()) continue;
      const bank_sample& sample = b.samples[index.get<std::size_t>()];
      if (sample.points() > largest_cycle_shown) continue;
      const std::vector<cplx> c = cycle_harmonics(read_points(b, sample), analysis_period(sample));
      std::vector<float> pairs;
      pairs.reserve(2 * c.size());
      for (const cplx& h : c) {
        pairs.push_back(static_cast<float>(h.real()));
        pairs.push_back(static_cast<float>(h.imag()));
      }
      const auto list = data.add(pairs);
      answer["samples"].push_back({{"index", index}, {"harmonics", {list.first, list.second}}});
    }
  } catch (const bank_error&) {
    if (file >= 0) close(file);
    return stale_harmonics();
  }
  return framed(framed_answer(answer.dump(), data));
}

http_answer download(live_server& s, const http_request& q, render_product product) {
  nlohmann::json body;
  http_answer refused;
  if (!description_of(q, body, refused)) return refused;
  const render_result r = render_description(body["description"].get<std::string>(), product,
                                             s.budget, wanted_until_newer(s, q, nlohmann::json()));
  if (r.file < 0) {
    const std::string why = r.answer.contains("stopped")
                                ? r.answer["stopped"].get<std::string>()
                                : "This description makes no bank to download.";
    return json_answer(422, {{"error", why}});
  }
  http_answer a;
  a.type = "application/octet-stream";
  a.file = r.file;
  a.file_size = r.file_size;
  a.headers.emplace_back("Content-Disposition", attachment(r.file_name));
  return a;
}

void serve(http_server& server, live_server& s) {
  // Every answer: nothing of it is kept, framed, sniffed or sent on as a
  // referrer, and the page runs only its own scripts and styles.
  server.always("X-Content-Type-Options", "nosniff");
  server.always("Cache-Control", "no-store");
  server.always("Referrer-Policy", "no-referrer");
  server.always("X-Frame-Options", "DENY");
  server.always("Content-Security-Policy",
                "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: "
                "blob:; connect-src 'self'; media-src 'self' blob:; font-src 'self'; "
                "frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
  // Every request names the server by its own address, and comes from its
  // own page; those that touch a description carry the token.
  server.guard([&s](const http_request& q, http_answer& refused) {
    if (!is_own_host(q.header("Host"), s.port) || !is_own_origin(q.header("Origin"), s.port)) {
      refused = refusal(403, "Unknown host.\n");
      return true;
    }
    if (needs_token(q.path) && !is_secret(s.token, q.header(token_header))) {
      refused = refusal(403, "The request needs its token.\n");
      return true;
    }
    return false;
  });
  for (const live_asset& a : live_assets)
    server.route("GET", a.path, [&a](const http_request&) {
      http_answer answer;
      answer.type = a.type;
      answer.text = a.text;
      return answer;
    });
  server.route("GET", "/description", [&s](const http_request&) { return read_description(s); });
  server.route("POST", "/render", [&s](const http_request& q) { return render(s, q); });
  server.route("POST", "/save", [&s](const http_request& q) { return save(s, q); });
  server.route("POST", "/harmonics", [&s](const http_request& q) { return harmonics(s, q); });
  for (const auto& d : downloads)
    server.route("POST", d.path,
                 [&s, &d](const http_request& q) { return download(s, q, d.product); });
}

// The description the page opens with: a regular file (through any link),
// never a folder, a pipe or a device that could hang or never end.
bool readable_description(const std::string& path, std::string& why) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    const int missing = errno;
    // A name with nothing there yet (not even a link to nothing), in a
    // folder that is: a new description, made by the first save.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat f;
    if (missing == ENOENT && lstat(path.c_str(), &st) != 0 && errno == ENOENT &&
        stat(folder.c_str(), &f) == 0 && S_ISDIR(f.st_mode))
      return true;
    why = "cannot read " + path + ": " + std::strerror(missing) + ".";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    why = path + " is not a file.";
    return false;
  }
  std::string text;
  if (!read_whole_file(path, text)) {
    why = "cannot read " + path + ".";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], render_process_flag) == 0) run_render_process(argc, argv);
  live_options o;
  const int answered = read_command_line(argc, argv, o, stdout, stderr);
  if (answered >= 0) return answered;
  live_server s;
  s.description_path = o.description;
  s.budget = o.budget;
  std::string why;
  if (!o.description.empty() &&
      (!open_file(o.description, s.opened, why) ||
       (s.opened.from.empty() && !readable_description(o.description, why)))) {
    std::fprintf(stderr, "kalvox-live: %s\n", why.c_str());
    return 1;
  }
  // A bank or sound file opens as text saved nowhere yet: the first save
  // asks for a new name, so the file it was made from is never written.
  if (!s.opened.from.empty()) s.description_path.clear();
  for (const std::string& loss : s.opened.losses)
    std::fprintf(stderr, "kalvox-live: %s: %s\n", o.description.c_str(), loss.c_str());
  s.token = random_token();
  if (s.token.empty()) {
    std::fputs("kalvox-live: cannot read /dev/urandom for the page's token.\n", stderr);
    return 1;
  }
  // Ctrl-C, a closed terminal, a quit and a kill are taken by this thread,
  // which stops the server in good order: the page's last answers are
  // sent and every render's folder removed. A handler of their own first:
  // a server started in the background of a script would otherwise
  // inherit Ctrl-C ignored and never see it.
  const sigset_t stops = stopping_signals();
  struct sigaction taken = {};
  taken.sa_handler = [](int) {};
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigismember(&stops, sig) == 1) sigaction(sig, &taken, nullptr);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // A save past a file-size limit fails and says so.
  run_signals file_size;
  // Render folders of a server that was killed outright.
  remove_dead_scratch_folders();

  // The page posts the whole description with each render. A bank made back
  // into text holds every harmonic of 1,024 samples written out, about 9 MB;
  // only requests with the token get this far, so the room costs nothing
  // against other users of the machine.
  http_limits limits;
  limits.body_bytes = std::size_t(32) << 20;
  http_server server{limits};
  serve(server, s);
  if (!server.listen(o.port)) {
    std::fputs("kalvox-live: cannot listen on 127.0.0.1.\n", stderr);
    return 1;
  }
  s.port = server.port();
  std::printf("http://127.0.0.1:%d/?token=%s\n", s.port, s.token.c_str());
  std::fflush(stdout);

  int taken_signal = 0;
  sigwait(&stops, &taken_signal);
  // Renders still running are ended, so the last answers go out at once.
  s.stopping = true;
  server.stop();
  return 0;
}
