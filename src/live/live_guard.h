// Who may talk to the live page's server. The page's own files hold no
// secret and go to any request that names the server by its address; the
// requests that read, render or write a description must carry the
// secret token in a header that only the page's own script can set, so
// that neither another user of the machine nor another page in the
// browser, on any port, can read or edit a voice. Nothing secret travels
// in a cookie (a cookie is the loopback's, whatever the port) or in an
// address that outlives the first load.
#pragma once

#include <string>

// A fresh secret of 32 hex digits, from /dev/urandom; empty when it
// cannot be read.
std::string random_token();

// The header the page sends the token in.
extern const char* const token_header;

// Whether the Host header names this server: 127.0.0.1 with its own port
// (without it when the port is 80, as a browser writes it), and nothing
// else: "localhost" may lead to another user's server on ::1.
bool is_own_host(const std::string& host, int port);

// Whether an Origin header, when the browser sends one, is this server's
// own page: another site's script, or a sandboxed one ("null"), is
// refused even before the token.
bool is_own_origin(const std::string& origin, int port);

// Whether the token given is the secret, whole: compared in a time that
// tells nothing of where they differ.
bool is_secret(const std::string& secret, const std::string& given);
