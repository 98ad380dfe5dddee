// kalvox-live started as the musician starts it, for the tests that talk
// to it over the loopback, stop it, and look at what it leaves behind.
#pragma once

#include <httplib.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/run_kalvox.h"

namespace live_test {

using nlohmann::json;

// How the server is started, besides its own arguments.
struct launch {
  std::vector<std::string> args;
  // Words run before the program, which they then start: a tracer.
  std::vector<std::string> under;
  // The largest file it may write, in bytes (RLIMIT_FSIZE); 0: no limit set.
  rlim_t file_size_limit = 0;
  // The folder it starts in; empty: the test's own.
  std::string folder;
};

// kalvox-live as a child, with its first line read: the page's address.
class live_server {
 public:
  explicit live_server(std::vector<std::string> args = {});
  explicit live_server(launch how);
  ~live_server();
  live_server(const live_server&) = delete;
  live_server& operator=(const live_server&) = delete;

  // Its exit status once it ends by itself.
  int wait();
  // Stops it as Ctrl-C would; its status as waitpid gives it.
  int interrupt();
  // Sends the server sig and waits for its end (and its tracer's); the
  // status as waitpid gives it.
  int stop(int sig);
  // The server's process (under a tracer, the tracer's child).
  pid_t pid() const { return server_; }
  // A client that sends the token as the page does, in its header.
  httplib::Client client() const;
  // A client that knows only the server's port, as another user of the
  // machine or another page in the browser would.
  httplib::Client stranger() const;

  std::string address;
  int port = 0;
  std::string token;

 private:
  pid_t pid_ = -1;  // the process started: the server, or its tracer
  pid_t server_ = -1;
};

httplib::Result post(const live_server& s, const std::string& path, const json& body);

// A save as the page makes it: over the file as the page last read it.
httplib::Result save(const live_server& s, const std::string& text);

// The page's answer to a render, its lists read out of its binary part
// into the JSON where they are named; null when the server gave none.
json render(const live_server& s, const std::string& description);

// An answer as the page reads it: its JSON part, each list of its data
// part that the JSON names by [offset, count] read into an array in its
// place (the lists' types are the page's: see sample_answer.h). A plain
// JSON answer is parsed as it is.
json read_answer(const std::string& body);

// A sample of a hundredth of a hertz on every key: 4.41 million points
// each, ten seconds or more to make and gigabytes to hold.
std::string deep_description();

// The environment's TMPDIR for as long as it lives: the servers and
// programs started meanwhile make their scratch folders there.
class render_folders_in {
 public:
  explicit render_folders_in(const std::string& path);
  ~render_folders_in();
  render_folders_in(const render_folders_in&) = delete;
  render_folders_in& operator=(const render_folders_in&) = delete;

 private:
  bool had_ = false;
  std::string was_;
};

// The words that start the server under strace, which follows every
// process it starts and writes these system calls to trace_file; with
// paths, each descriptor with the file it is open on.
std::vector<std::string> under_strace(const std::string& trace_file, const std::string& calls,
                                      bool paths = false);

// When the process started, in clock ticks after boot: field 22 of
// /proc/<pid>/stat. 0 when it cannot be read.
unsigned long long start_of(pid_t pid);

// "kalvox-live-<pid>-<start>-": how the render folders of that server
// begin.
std::string render_folder_start(pid_t server);

// The render folders in folder: its scratch folders, but for the one
// where each server keeps the voices made ("...-voices") while it runs.
std::vector<std::string> render_folders(const kalvox_test::temp_dir& folder);

// The name of a render folder of that server in folder, once one is there;
// empty when none appears within a minute.
std::string await_render_folder(const kalvox_test::temp_dir& folder, pid_t server);

}  // namespace live_test
