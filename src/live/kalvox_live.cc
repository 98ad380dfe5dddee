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
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "live/live_assets.h"
#include "live/live_guard.h"
#include "live/live_render.h"

namespace {

constexpr std::size_t largest_body = std::size_t(1) << 20;

const char* const usage = "Usage:  kalvox-live [description] [--port N]\n";

struct options {
  std::string description;  // the file the page opens with; empty: none
  int port = 0;             // 0: any free port
};

bool parse_port(const char* text, int& port) {
  char* end = nullptr;
  long n = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || n < 1 || n > 65535) return false;
  port = static_cast<int>(n);
  return true;
}

bool parse(int argc, char** argv, options& o) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0) {
      if (i + 1 >= argc || !parse_port(argv[++i], o.port)) return false;
    } else if (o.description.empty() && argv[i][0] != '-') {
      o.description = argv[i];
    } else {
      return false;
    }
  }
  return true;
}

bool read_description(const std::string& path, std::string& text) {
  if (path.empty()) return true;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

void refuse(httplib::Response& res, int status, const char* why) {
  res.status = status;
  res.set_content(why, "text/plain; charset=utf-8");
}

void serve(httplib::Server& server, const std::string& token, const int& port,
           const std::string& description) {
  // Every request proves it comes from the page the musician opened: the
  // token, and the server's own name in Host.
  server.set_pre_routing_handler([&token, &port](const httplib::Request& req,
                                                 httplib::Response& res) {
    if (!is_own_host(req.get_header_value("Host"), port) ||
        !is_own_origin(req.get_header_value("Origin"), port)) {
      refuse(res, 403, "Unknown host.\n");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!carries_token(token, req.get_param_value("token"), req.get_header_value("Cookie"))) {
      refuse(res, 403, "The address needs its token.\n");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  for (const live_asset& a : live_assets) {
    server.Get(a.path, [&token, &a](const httplib::Request&, httplib::Response& res) {
      // The page's own requests then carry the token without it in sight.
      res.set_header("Set-Cookie", std::string(token_cookie) + "=" + token +
                                       "; Path=/; HttpOnly; SameSite=Strict");
      res.set_header("X-Content-Type-Options", "nosniff");
      res.set_content(a.text, a.type);
    });
  }
  server.Get("/description", [description](const httplib::Request&, httplib::Response& res) {
    res.set_content(nlohmann::json{{"description", description}}.dump(), "application/json");
  });
  server.Post("/render", [](const httplib::Request& req, httplib::Response& res) {
    const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("description") ||
        !body["description"].is_string())
      return refuse(res, 400, "The body must be JSON: {\"description\": \"...\"}.\n");
    const nlohmann::json result = render_description(body["description"].get<std::string>());
    res.set_content(result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                    "application/json");
  });
}

}  // namespace

int main(int argc, char** argv) {
  options o;
  if (!parse(argc, argv, o)) {
    std::fputs(usage, stderr);
    return 2;
  }
  std::string description;
  if (!read_description(o.description, description)) {
    std::fprintf(stderr, "kalvox-live: cannot read %s.\n", o.description.c_str());
    return 1;
  }
  const std::string token = random_token();
  if (token.empty()) {
    std::fputs("kalvox-live: cannot read /dev/urandom for the page's token.\n", stderr);
    return 1;
  }
  // Ctrl-C and a kill are taken by one thread that stops the server, so
  // that the page's last answer is sent and every render's folder removed.
  // A handler of their own first: a server started in the background of a
  // script would otherwise inherit Ctrl-C ignored and never see it.
  struct sigaction taken = {};
  taken.sa_handler = [](int) {};
  sigaction(SIGINT, &taken, nullptr);
  sigaction(SIGTERM, &taken, nullptr);
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  signal(SIGPIPE, SIG_IGN);

  httplib::Server server;
  server.set_payload_max_length(largest_body);
  int port = 0;
  serve(server, token, port, description);
  port = o.port == 0 ? server.bind_to_any_port("127.0.0.1")
                     : (server.bind_to_port("127.0.0.1", o.port) ? o.port : -1);
  if (port <= 0) {
    std::fputs("kalvox-live: cannot listen on 127.0.0.1.\n", stderr);
    return 1;
  }
  std::printf("http://127.0.0.1:%d/?token=%s\n", port, token.c_str());
  std::fflush(stdout);

  std::atomic<bool> signalled{false}, listening_ended{false};
  std::thread stopper([&server, &signalled, &listening_ended, stops] {
    int taken = 0;
    sigwait(&stops, &taken);
    signalled = true;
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
