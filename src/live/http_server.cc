#include "live/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace {

using clock_type = std::chrono::steady_clock;

// Where a connection is in its request, for the deadlines.
enum class phase { headers, body, answering, cut };

struct connection_watch {
  // A descriptor of the watch's own for the connection's socket: the
  // server's may be closed, and its number given to another connection,
  // before the watch hears of it.
  int fd = -1;
  phase now = phase::headers;
  clock_type::time_point since = clock_type::now();
};

struct route_key {
  std::string method, path;
  bool operator<(const route_key& o) const {
    return method != o.method ? method < o.method : path < o.path;
  }
};

// One request, from its headers to its answer.
struct request_state {
  http_request request;
  bool too_large = false;
  const std::function<http_answer(const http_request&)>* handler = nullptr;
};

std::string value_of(MHD_Connection* c, MHD_ValueKind kind, const char* name) {
  const char* v = MHD_lookup_connection_value(c, kind, name);
  return v == nullptr ? "" : v;
}

bool hung_up(int fd) {
  if (fd < 0) return false;
  pollfd p{fd, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace

http_answer refusal(int status, const std::string& why) {
  http_answer a;
  a.status = status;
  a.text = why;
  return a;
}

struct http_server::state {
  http_limits limits;
  MHD_Daemon* daemon = nullptr;
  int port = 0;
  std::function<bool(const http_request&, http_answer&)> guard;
  std::map<route_key, std::function<http_answer(const http_request&)>> routes;
  std::set<std::string> paths;
  std::vector<std::pair<std::string, std::string>> always;

  std::mutex watch_lock;
  std::set<connection_watch*> watched;
  std::condition_variable woken;
  bool stopping = false;
  std::thread watchdog;

  void set_phase(MHD_Connection* c, phase p) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (info == nullptr || info->socket_context == nullptr) return;
    auto* w = static_cast<connection_watch*>(info->socket_context);
    std::lock_guard<std::mutex> hold(watch_lock);
    if (w->now == phase::cut) return;
    w->now = p;
    w->since = clock_type::now();
  }

  // A connection past its deadline is shut down, for the thread that
  // serves it to see its end.
  void watch() {
    std::unique_lock<std::mutex> hold(watch_lock);
    while (!stopping) {
      woken.wait_for(hold, std::chrono::milliseconds(100));
      const auto now = clock_type::now();
      for (connection_watch* w : watched) {
        const double seconds = std::chrono::duration<double>(now - w->since).count();
        const bool late = (w->now == phase::headers && seconds > limits.header_seconds) ||
                          (w->now == phase::body && seconds > limits.body_seconds);
        if (!late) continue;
        shutdown(w->fd, SHUT_RDWR);
        w->now = phase::cut;
      }
    }
  }

  MHD_Result send(MHD_Connection* c, const http_answer& a) {
    MHD_Response* r =
        a.file >= 0
            ? MHD_create_response_from_fd64(a.file_size, a.file)
            : MHD_create_response_from_buffer(a.text.size(), const_cast<char*>(a.text.data()),
                                              MHD_RESPMEM_MUST_COPY);
    if (r == nullptr) {
      if (a.file >= 0) close(a.file);
      return MHD_NO;
    }
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, a.type.c_str());
    for (const auto& h : always) MHD_add_response_header(r, h.first.c_str(), h.second.c_str());
    for (const auto& h : a.headers) MHD_add_response_header(r, h.first.c_str(), h.second.c_str());
    const MHD_Result queued = MHD_queue_response(c, static_cast<unsigned>(a.status), r);
    MHD_destroy_response(r);
    return queued;
  }

  MHD_Result first_look(MHD_Connection* c, request_state& rs, const char* url, const char* method) {
    http_request& q = rs.request;
    q.method = std::strcmp(method, "HEAD") == 0 ? "GET" : method;
    q.path = url;
    q.header = [c](const char* name) { return value_of(c, MHD_HEADER_KIND, name); };
    q.argument = [c](const char* name) { return value_of(c, MHD_GET_ARGUMENT_KIND, name); };
    const MHD_ConnectionInfo* fd = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    const int socket = fd == nullptr ? -1 : fd->connect_fd;
    q.client_gone = [socket] { return hung_up(socket); };
    set_phase(c, phase::body);

    http_answer refused;
    if (guard && guard(q, refused)) return send(c, refused);
    const auto found = routes.find({q.method, q.path});
    if (found == routes.end())
      return send(c, paths.count(q.path) != 0 ? refusal(405, "Not for this address.\n")
                                              : refusal(404, "Not found.\n"));
    // Bodies are read as they come: an encoded one would be another size
    // once decoded.
    const std::string encoding = q.header(MHD_HTTP_HEADER_CONTENT_ENCODING);
    if (!encoding.empty() && encoding != "identity")
      return send(c, refusal(415, "A body may not be encoded.\n"));
    // A body said to be too large is read and dropped all the same, within
    // its deadline, as one that only turns out so: a client still writing
    // to a closed connection would never read why.
    rs.handler = &found->second;
    return MHD_YES;
  }
};

namespace {

MHD_Result on_request(void* cls, MHD_Connection* c, const char* url, const char* method,
                      const char* /*version*/, const char* upload, size_t* upload_size,
                      void** request_cls) {
  auto& s = *static_cast<http_server::state*>(cls);
  auto* rs = static_cast<request_state*>(*request_cls);
  if (rs == nullptr) {
    rs = new request_state;
    *request_cls = rs;
    return s.first_look(c, *rs, url, method);
  }
  if (*upload_size > 0) {
    // Counted as it comes, chunked or not; what is over the limit is read
    // and dropped (within the body's deadline), so that the client hears
    // why, and the connection then closes.
    if (!rs->too_large && rs->request.body.size() + *upload_size <= s.limits.body_bytes)
      rs->request.body.append(upload, *upload_size);
    else
      rs->too_large = true;
    *upload_size = 0;
    return MHD_YES;
  }
  s.set_phase(c, phase::answering);
  if (rs->too_large) {
    http_answer refused = refusal(413, "The body is larger than the server takes.\n");
    refused.headers.emplace_back(MHD_HTTP_HEADER_CONNECTION, "close");
    return s.send(c, refused);
  }
  return s.send(c, (*rs->handler)(rs->request));
}

void on_completed(void* cls, MHD_Connection* c, void** request_cls,
                  MHD_RequestTerminationCode) {
  delete static_cast<request_state*>(*request_cls);
  *request_cls = nullptr;
  // Waiting for the next request on the connection: its headers have
  // their deadline again.
  static_cast<http_server::state*>(cls)->set_phase(c, phase::headers);
}

void on_connection(void* cls, MHD_Connection* c, void** socket_context,
                   MHD_ConnectionNotificationCode code) {
  auto& s = *static_cast<http_server::state*>(cls);
  std::lock_guard<std::mutex> hold(s.watch_lock);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    auto* w = new connection_watch;
    const MHD_ConnectionInfo* fd = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    w->fd = fd == nullptr ? -1 : fcntl(fd->connect_fd, F_DUPFD_CLOEXEC, 0);
    *socket_context = w;
    s.watched.insert(w);
  } else {
    auto* w = static_cast<connection_watch*>(*socket_context);
    s.watched.erase(w);
    if (w->fd >= 0) close(w->fd);
    delete w;
    *socket_context = nullptr;
  }
}

// Only the loopback: the socket is bound there, and this says so again.
MHD_Result on_accept(void*, const sockaddr* from, socklen_t) {
  if (from == nullptr || from->sa_family != AF_INET) return MHD_NO;
  const auto* in = reinterpret_cast<const sockaddr_in*>(from);
  return ntohl(in->sin_addr.s_addr) >> 24 == 127 ? MHD_YES : MHD_NO;
}

void quiet(void*, const char*, va_list) {}

}  // namespace

http_server::http_server(const http_limits& limits) : s_(std::make_unique<state>()) {
  s_->limits = limits;
}

http_server::~http_server() { stop(); }

void http_server::guard(std::function<bool(const http_request&, http_answer&)> refuses) {
  s_->guard = std::move(refuses);
}

void http_server::route(const char* method, const char* path,
                        std::function<http_answer(const http_request&)> h) {
  s_->routes[{method, path}] = std::move(h);
  s_->paths.insert(path);
}

void http_server::always(const char* name, const char* value) {
  s_->always.emplace_back(name, value);
}

bool http_server::listen(int port) {
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<std::uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The request line and headers, and room to read them in.
  const std::size_t memory = s_->limits.header_bytes + 16 * 1024;
  s_->daemon = MHD_start_daemon(
      MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL, 0,
      on_accept, nullptr, on_request, s_.get(),
      MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&at),
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, memory,
      MHD_OPTION_CONNECTION_LIMIT, s_->limits.connections,
      MHD_OPTION_CONNECTION_TIMEOUT, s_->limits.idle_seconds,
      MHD_OPTION_NOTIFY_COMPLETED, on_completed, s_.get(),
      MHD_OPTION_NOTIFY_CONNECTION, on_connection, s_.get(),
      MHD_OPTION_EXTERNAL_LOGGER, quiet, nullptr,
      MHD_OPTION_END);
  if (s_->daemon == nullptr) return false;
  const MHD_DaemonInfo* bound = MHD_get_daemon_info(s_->daemon, MHD_DAEMON_INFO_BIND_PORT);
  s_->port = bound == nullptr ? port : bound->port;
  s_->watchdog = std::thread([this] { s_->watch(); });
  return true;
}

int http_server::port() const { return s_->port; }

void http_server::stop() {
  if (s_->daemon == nullptr) return;
  MHD_stop_daemon(s_->daemon);
  s_->daemon = nullptr;
  {
    std::lock_guard<std::mutex> hold(s_->watch_lock);
    s_->stopping = true;
  }
  s_->woken.notify_all();
  if (s_->watchdog.joinable()) s_->watchdog.join();
}
