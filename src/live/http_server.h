// The live page's HTTP server, on libmicrohttpd: every connection in a
// thread of its own, so a render that takes seconds holds up nobody else;
// every connection bounded, so that clients that are slow, idle or
// flooding (another user of the machine, a hostile page) cannot starve the
// page's own requests or the machine's memory:
// - the request line and headers must fit in 64 KB, counted as they are
//   read, and arrive within a deadline of their own;
// - a body is counted as it is read, whatever its transfer encoding, must
//   arrive within its deadline, and may not be encoded;
// - a connection that says nothing for a while is closed.
// Routes match their method and path exactly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct http_limits {
  std::size_t body_bytes = std::size_t(1) << 20;
  std::size_t header_bytes = std::size_t(64) << 10;
  unsigned connections = 256;
  double header_seconds = 10;  // from the connection's start, or the last answer
  double body_seconds = 30;    // from the headers' end
  unsigned idle_seconds = 60;  // with nothing read or written
};

struct http_request {
  std::string method;  // HEAD is routed as GET
  std::string path;
  std::string body;
  // A header's value, empty when absent.
  std::function<std::string(const char* name)> header;
  // A query argument's value, empty when absent.
  std::function<std::string(const char* name)> argument;
  // Whether the client has hung up: work done for it can stop.
  std::function<bool()> client_gone;
};

struct http_answer {
  int status = 200;
  std::string type = "text/plain; charset=utf-8";
  std::string text;
  // A file sent as it is read, instead of text: the server closes it.
  int file = -1;
  std::uint64_t file_size = 0;
  std::vector<std::pair<std::string, std::string>> headers;
};

// A refusal in plain text.
http_answer refusal(int status, const std::string& why);

class http_server {
 public:
  explicit http_server(const http_limits& limits);
  ~http_server();
  http_server(const http_server&) = delete;
  http_server& operator=(const http_server&) = delete;

  // Looks at every request on its headers alone, before its body is read:
  // an answer returned refuses it at once.
  void guard(std::function<bool(const http_request&, http_answer&)> refuses);
  void route(const char* method, const char* path, std::function<http_answer(const http_request&)> h);
  // Headers every answer carries.
  void always(const char* name, const char* value);

  // Listens on 127.0.0.1 at port (0: any free one); false when it cannot.
  bool listen(int port);
  int port() const;
  // Ends every connection, once the handlers under way have returned.
  void stop();

  struct state;

 private:
  std::unique_ptr<state> s_;
};
