#include "live/live_guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

const char* const token_cookie = "kalvox_token";

std::string random_token() {
  unsigned char bytes[16];
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  ssize_t got = read(fd, bytes, sizeof bytes);
  close(fd);
  if (got != static_cast<ssize_t>(sizeof bytes)) return "";
  std::string token;
  for (unsigned char b : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b);
    token += hex;
  }
  return token;
}

bool is_own_host(const std::string& host, int port) {
  const std::string p = ":" + std::to_string(port);
  return host == "127.0.0.1" + p || host == "localhost" + p;
}

bool is_own_origin(const std::string& origin, int port) {
  return origin.empty() || (origin.rfind("http://", 0) == 0 && is_own_host(origin.substr(7), port));
}

namespace {

// Takes as long whatever the first difference: the time of a refusal tells
// nothing of the secret.
bool same_secret(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The value of the token's cookie, from "a=1; kalvox_token=...; b=2".
std::string cookie_value(const std::string& header) {
  const std::string key = std::string(token_cookie) + "=";
  std::size_t at = 0;
  while (at < header.size()) {
    while (at < header.size() && (header[at] == ' ' || header[at] == ';')) ++at;
    std::size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    if (header.compare(at, key.size(), key) == 0)
      return header.substr(at + key.size(), end - at - key.size());
    at = end;
  }
  return "";
}

}  // namespace

bool carries_token(const std::string& secret, const std::string& query_token,
                   const std::string& cookie_header) {
  if (!query_token.empty()) return same_secret(secret, query_token);
  return same_secret(secret, cookie_value(cookie_header));
}
