// Who may talk to the live page's server: a request must carry the secret
// token (in the address, then as a cookie) and name the server by its own
// loopback address and port, so that neither another user of the machine
// nor a web site that renames itself to 127.0.0.1 can edit or hear a voice.
#pragma once

#include <string>

// A fresh secret of 32 hex digits, from /dev/urandom; empty when it
// cannot be read.
std::string random_token();

// The name of the cookie that carries the token after the first visit.
extern const char* const token_cookie;

// Whether the Host header names this server: 127.0.0.1 or localhost with
// its own port, and nothing else.
bool is_own_host(const std::string& host, int port);

// Whether an Origin header, when the browser sends one, is this server's
// own page: another site's script is refused even before the token.
bool is_own_origin(const std::string& origin, int port);

// Whether the token given (from the query) or the Cookie header carries
// the secret.
bool carries_token(const std::string& secret, const std::string& query_token,
                   const std::string& cookie_header);
