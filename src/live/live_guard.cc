#include "live/live_guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

const char* const token_header = "X-Kalvox-Token";

std::string random_token() {
  unsigned char bytes[16];
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  ssize_t got = read(fd, bytes, sizeof bytes);
  close(fd);
  // A failed or short read gives an empty token; is_secret then refuses every given token.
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
  return host == "127.0.0.1:" + std::to_string(port) || (port == 80 && host == "127.0.0.1");
}

bool is_own_origin(const std::string& origin, int port) {
  return origin.empty() || (origin.rfind("http://", 0) == 0 && is_own_host(origin.substr(7), port));
}

bool is_secret(const std::string& secret, const std::string& given) {
  if (secret.empty() || given.size() != secret.size()) return false;
  unsigned char diff = 0;
  // The XORs of every byte pair are ORed together, so the loop's time does not depend on where the
  // first difference lies.
  for (std::size_t i = 0; i < secret.size(); ++i)
    diff |= static_cast<unsigned char>(secret[i] ^ given[i]);
  return diff == 0;
}
