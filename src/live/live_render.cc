#include "live/live_render.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "bank/bank_reader.h"
#include "core/diagnostics.h"
#include "driver/run.h"
#include "output/s1m_writer.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A render's own folder, gone with everything in it when the render ends.
struct render_folder {
  std::string path;
  render_folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/kalvox-live-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) != nullptr) path = name.data();
  }
  ~render_folder() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
};

// Written beside its name, synced, then renamed into place.
bool write_file(const std::string& path, const std::string& bytes) {
  const std::string part = path + ".part";
  int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bool ok = done == bytes.size() && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  return ok && std::rename(part.c_str(), path.c_str()) == 0;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void collect(void* to, const diagnostic& d) {
  static_cast<json*>(to)->push_back({{"line", d.line},
                                     {"column", d.column},
                                     {"severity", d.level == severity::error ? "error" : "warning"},
                                     {"message", d.message},
                                     {"notes", d.notes}});
}

// The bank or the log the run wrote, whatever the file statement named
// them: the one file of the kind in the folder that is not the template.
fs::path written(const std::string& folder, const char* extension) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const fs::path& p = entry.path();
    if (p.extension() == extension && p.filename() != "init.s1m" && entry.is_regular_file())
      return p;
  }
  return {};
}

void read_back(const fs::path& path, json& result) {
  const bank b = read_bank(path.string());
  for (const bank_wave& w : b.waves)
    result["waves"].push_back({{"name", w.name}, {"samples", w.samples}});
  for (const bank_sample& s : b.samples)
    result["samples"].push_back({{"name", s.name},
                                 {"center", s.center},
                                 {"low", s.low},
                                 {"high", s.high},
                                 {"frequency", s.frequency()},
                                 {"points", read_points(b, s)}});
}

std::mutex one_render_at_a_time;

}  // namespace

json render_description(const std::string& description) {
  json result = {{"status", -1},        {"output", ""},        {"log", ""},
                 {"diagnostics", json::array()}, {"waves", json::array()},
                 {"samples", json::array()}};
  render_folder folder;
  if (folder.path.empty() ||
      !write_file(folder.path + "/init.s1m", std::string(s1m_header_size, '\0')) ||
      !write_file(folder.path + "/desc.txt", description)) {
    result["output"] = "Cannot make a folder for the render.";
    return result;
  }
  std::lock_guard<std::mutex> one(one_render_at_a_time);
  int started_in = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::FILE* out = std::tmpfile();
  if (started_in < 0 || out == nullptr || chdir(folder.path.c_str()) != 0) {
    if (started_in >= 0) close(started_in);
    if (out != nullptr) std::fclose(out);
    result["output"] = "Cannot enter the render's folder.";
    return result;
  }
  char arg0[] = "kalvox", arg1[] = "desc.txt", arg2[] = "init.s1m";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  json diagnostics = json::array();
  const diagnostic_listener listener{collect, &diagnostics};
  const int status = kalvox_run(3, argv, out, synthesis_path::fast, &listener);
  std::string printed;
  std::rewind(out);
  for (int c; (c = std::fgetc(out)) != EOF;) printed += static_cast<char>(c);
  std::fclose(out);
  if (fchdir(started_in) != 0) printed += "\nCannot return to the server's folder.";
  close(started_in);

  result["status"] = status;
  result["output"] = printed;
  result["diagnostics"] = diagnostics;
  const fs::path log = written(folder.path, ".log");
  if (!log.empty()) result["log"] = read_text(log);
  const fs::path bank_path = written(folder.path, ".s1m");
  if (status == 0 && !bank_path.empty()) {
    try {
      read_back(bank_path, result);
    } catch (const bank_error& e) {
      result["output"] = printed + e.what();
    }
  }
  return result;
}
