// kalvox-live: a page on the loopback where a description is edited and
// every wave and sample it makes is seen as it is typed.
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "core/interrupts.h"
#include "core/leftovers.h"
#include "live/live_assets.h"
#include "live/live_guard.h"
#include "live/live_render.h"
#include "live/whole_file.h"

namespace {

constexpr std::size_t largest_body = std::size_t(1) << 20;

const char* const usage =
    "Usage:  kalvox-live [description] [--port N] [--time-limit SECONDS] [--memory-limit MB]\n";

struct options {
  std::string description;  // the file the page opens with; empty: none
  int port = 0;             // 0: any free port
  render_budget budget;
};

bool parse_number(const char* text, double low, double high, double& value) {
  char* end = nullptr;
  const double n = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(n >= low && n <= high)) return false;
  value = n;
  return true;
}

bool parse(int argc, char** argv, options& o) {
  for (int i = 1; i < argc; ++i) {
    double n = 0;
    const bool valued = i + 1 < argc;
    if (std::strcmp(argv[i], "--port") == 0) {
      if (!valued || !parse_number(argv[++i], 1, 65535, n) || n != static_cast<int>(n))
        return false;
      o.port = static_cast<int>(n);
    } else if (std::strcmp(argv[i], "--time-limit") == 0) {
      if (!valued || !parse_number(argv[++i], 0.001, 86400, o.budget.seconds)) return false;
    } else if (std::strcmp(argv[i], "--memory-limit") == 0) {
      if (!valued || !parse_number(argv[++i], 16, 1 << 24, n) || n != static_cast<std::int64_t>(n))
        return false;
      o.budget.megabytes = static_cast<std::int64_t>(n);
    } else if (o.description.empty() && argv[i][0] != '-') {
      o.description = argv[i];
    } else {
      return false;
    }
  }
  return true;
}

bool read_description(const std::string& path, std::string& text) {
  return path.empty() || read_whole_file(path, text);
}

void refuse(httplib::Response& res, int status, const char* why) {
  res.status = status;
  res.set_content(why, "text/plain; charset=utf-8");
}

// With its character set named: the library would otherwise compress a
// bare application/json at its slowest setting, a second for a large bank
// that crosses only the loopback.
const char* const json_type = "application/json; charset=utf-8";

void send_json(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), json_type);
}

// What the server keeps between requests.
struct live_server {
  std::string token;
  int port = 0;
  std::string description_path;  // where Save writes; empty: nowhere
  std::string description;       // the text the page opens with
  render_budget budget;
  std::atomic<bool> stopping{false};
  // The newest render each open page has asked for: an older one still
  // waiting or running is of no use to it any more.
  std::mutex pages_mutex;
  std::map<std::string, double> newest;
};

// Whether a render asked for by this body is still wanted while it waits
// and runs. A body without its page's id and serial is always wanted.
std::function<bool()> wanted_until_newer(live_server& s, const nlohmann::json& body) {
  if (!body.contains("page") || !body["page"].is_string() || !body.contains("serial") ||
      !body["serial"].is_number())
    return [&s] { return s.stopping.load(); };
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
  return [&s, page, serial] {
    if (s.stopping) return true;
    std::lock_guard<std::mutex> lock(s.pages_mutex);
    const auto it = s.newest.find(page);
    return it != s.newest.end() && it->second > serial;
  };
}

// The description of a JSON body, or a refusal already sent.
bool description_of(const httplib::Request& req, httplib::Response& res, nlohmann::json& body) {
  body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object() || !body.contains("description") ||
      !body["description"].is_string()) {
    refuse(res, 400, "The body must be JSON: {\"description\": \"...\"}.\n");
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

void serve(httplib::Server& server, live_server& s) {
  // Every request proves it comes from the page the musician opened: the
  // token, and the server's own name in Host.
  server.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) {
    if (!is_own_host(req.get_header_value("Host"), s.port) ||
        !is_own_origin(req.get_header_value("Origin"), s.port)) {
      refuse(res, 403, "Unknown host.\n");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!carries_token(s.token, req.get_param_value("token"), req.get_header_value("Cookie"))) {
      refuse(res, 403, "The address needs its token.\n");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  for (const live_asset& a : live_assets) {
    server.Get(a.path, [&s, &a](const httplib::Request&, httplib::Response& res) {
      // The page's own requests then carry the token without it in sight.
      res.set_header("Set-Cookie", std::string(token_cookie) + "=" + s.token +
                                       "; Path=/; HttpOnly; SameSite=Strict");
      res.set_header("X-Content-Type-Options", "nosniff");
      res.set_content(a.text, a.type);
    });
  }
  server.Get("/description", [&s](const httplib::Request&, httplib::Response& res) {
    send_json(res, 200, {{"description", s.description}, {"name", s.description_path}});
  });
  server.Post("/render", [&s](const httplib::Request& req, httplib::Response& res) {
    nlohmann::json body;
    if (!description_of(req, res, body)) return;
    const render_result r = render_description(body["description"].get<std::string>(),
                                               render_product::page, s.budget,
                                               wanted_until_newer(s, body));
    if (r.out_of_date) return send_json(res, 409, {{"stale", true}});
    if (r.text.empty()) return send_json(res, 200, r.answer);
    res.set_content(r.text, json_type);
  });
  for (const auto& d : downloads) {
    server.Post(d.path, [&s, &d](const httplib::Request& req, httplib::Response& res) {
      nlohmann::json body;
      if (!description_of(req, res, body)) return;
      const render_result r = render_description(body["description"].get<std::string>(),
                                                 d.product, s.budget,
                                                 [&s] { return s.stopping.load(); });
      if (r.file_name.empty()) {
        const std::string why = r.answer.contains("stopped")
                                    ? r.answer["stopped"].get<std::string>()
                                    : "This description makes no bank to download.";
        return send_json(res, 422, {{"error", why}});
      }
      res.set_header("Content-Disposition", "attachment; filename=\"" + r.file_name + "\"");
      res.set_content(r.file_bytes, "application/octet-stream");
    });
  }
  server.Post("/save", [&s](const httplib::Request& req, httplib::Response& res) {
    nlohmann::json body;
    if (!description_of(req, res, body)) return;
    if (s.description_path.empty())
      return send_json(res, 409, {{"error", "No description file was named when kalvox-live started."}});
    if (!write_whole_file(s.description_path, body["description"].get<std::string>()))
      return send_json(res, 500, {{"error", "Cannot save " + s.description_path + ": " +
                                                std::strerror(errno) + "."}});
    send_json(res, 200, {{"saved", s.description_path}});
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], render_process_flag) == 0) run_render_process(argc, argv);
  options o;
  if (!parse(argc, argv, o)) {
    std::fputs(usage, stderr);
    return 2;
  }
  live_server s;
  s.description_path = o.description;
  s.budget = o.budget;
  std::string& description = s.description;
  if (!read_description(o.description, description)) {
    std::fprintf(stderr, "kalvox-live: cannot read %s.\n", o.description.c_str());
    return 1;
  }
  s.token = random_token();
  if (s.token.empty()) {
    std::fputs("kalvox-live: cannot read /dev/urandom for the page's token.\n", stderr);
    return 1;
  }
  // Ctrl-C, a closed terminal and a kill are taken by one thread that
  // stops the server, so that the page's last answer is sent and every
  // render's folder removed. A handler of their own first: a server started
  // in the background of a script would otherwise inherit Ctrl-C ignored
  // and never see it.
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

  httplib::Server server;
  server.set_payload_max_length(largest_body);
  serve(server, s);
  int& port = s.port;
  port = o.port == 0 ? server.bind_to_any_port("127.0.0.1")
                     : (server.bind_to_port("127.0.0.1", o.port) ? o.port : -1);
  if (port <= 0) {
    std::fputs("kalvox-live: cannot listen on 127.0.0.1.\n", stderr);
    return 1;
  }
  std::printf("http://127.0.0.1:%d/?token=%s\n", port, s.token.c_str());
  std::fflush(stdout);

  std::atomic<bool> signalled{false}, listening_ended{false};
  std::thread stopper([&server, &s, &signalled, &listening_ended, stops] {
    int taken = 0;
    sigwait(&stops, &taken);
    signalled = true;
    // Renders still running are ended, so the last answers go out at once.
    s.stopping = true;
    // A stop asked for before the server began to listen is not kept: it
    // is asked again until the server has stopped.
    while (!listening_ended) {
      server.stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  server.listen_after_bind();
  listening_ended = true;
  const bool asked_to_stop = signalled;
  // A server that stopped by itself still lets the signal thread go.
  if (!asked_to_stop) kill(getpid(), SIGTERM);
  stopper.join();
  return asked_to_stop ? 0 : 1;
}
