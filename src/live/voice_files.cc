#include "live/voice_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>


namespace {

// The largest voice worth keeping: a bank's ordinary voices are a few
// megabytes; one of hundreds is quicker made again than read from disk.
constexpr std::uint64_t largest_kept = std::uint64_t{64} << 20;

std::string file_of(const std::string& folder, const std::string& key) {
  // FNV-1a, a word at a time: a full bank's key is megabytes.
  std::uint64_t hash = 0xcbf29ce484222325u;
  std::size_t at = 0;
  for (std::uint64_t word; at + sizeof word <= key.size(); at += sizeof word) {
    std::memcpy(&word, key.data() + at, sizeof word);
    hash = (hash ^ word) * 0x100000001b3u;
  }
  for (; at < key.size(); ++at) hash = (hash ^ static_cast<unsigned char>(key[at])) * 0x100000001b3u;
  char name[32];
  std::snprintf(name, sizeof name, "/%016llx.voice", static_cast<unsigned long long>(hash));
  return folder + name;
}

// The file: the key's length and the key, the count of samples and their
// largest points, the count of points and the points, each count a
// 64-bit number, in this machine's own byte order: only this server's
// renders read it.

bool read_exactly(int fd, void* to, std::size_t size) {
  auto* at = static_cast<char*>(to);
  while (size > 0) {
    const ssize_t n = read(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool write_exactly(int fd, const void* from, std::size_t size) {
  const auto* at = static_cast<const char*>(from);
  while (size > 0) {
    const ssize_t n = write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A count, no more of `size` bytes each than the rest of the file holds.
bool read_count(int fd, std::uint64_t& left, std::uint64_t& n, std::size_t size) {
  if (left < sizeof n || !read_exactly(fd, &n, sizeof n)) return false;
  left -= sizeof n;
  if (n > left / size) return false;
  left -= n * size;
  return true;
}

std::uint64_t points_of(const voice_points& voice) {
  std::uint64_t n = 0;
  for (const int length : voice.lengths) n += static_cast<std::uint64_t>(length);
  return n;
}

}  // namespace

bool recall_voice(void* voices, const std::string& key, voice_points& voice) {
  const std::string& folder = *static_cast<const std::string*>(voices);
  if (folder.empty()) return false;
  const std::string path = file_of(folder, key);
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  std::uint64_t left = fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  std::uint64_t n = 0;
  std::string known;
  // Two keys of one hash share a file: the whole key tells them apart.
  bool found = read_count(fd, left, n, 1) && n == key.size();
  if (found) {
    known.resize(key.size());
    found = read_exactly(fd, &known[0], known.size()) && known == key;
  }
  found = found && read_count(fd, left, n, sizeof(double)) && n == voice.samples.size();
  if (found) {
    voice.maxima.resize(voice.samples.size());
    found = read_exactly(fd, voice.maxima.data(), voice.maxima.size() * sizeof(double));
  }
  found = found && read_count(fd, left, n, sizeof(double)) && n == points_of(voice) && left == 0;
  for (std::size_t k = 0; found && k < voice.samples.size(); ++k)
    found = read_exactly(fd, voice.samples[k],
                         static_cast<std::size_t>(voice.lengths[k]) * sizeof(double));
  close(fd);
  // Used now: the last to be forgotten.
  if (found) utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
  return found;
}

void remember_voice(void* voices, const std::string& key, const voice_points& voice) {
  const std::string& folder = *static_cast<const std::string*>(voices);
  const std::uint64_t samples = voice.samples.size(), points = points_of(voice),
                      key_size = key.size();
  if (folder.empty() || key_size + (samples + points) * sizeof(double) > largest_kept) return;
  // Two renders may make the same voice at once: each writes a file of
  // its own and renames it, so that a reader finds one whole file or none.
  const std::string path = file_of(folder, key);
  const std::string part = path + "." + std::to_string(getpid());
  const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  bool whole = write_exactly(fd, &key_size, sizeof key_size) &&
               write_exactly(fd, key.data(), key.size()) &&
               write_exactly(fd, &samples, sizeof samples) &&
               write_exactly(fd, voice.maxima.data(), voice.maxima.size() * sizeof(double)) &&
               write_exactly(fd, &points, sizeof points);
  for (std::size_t k = 0; whole && k < voice.samples.size(); ++k)
    whole = write_exactly(fd, voice.samples[k],
                          static_cast<std::size_t>(voice.lengths[k]) * sizeof(double));
  whole = close(fd) == 0 && whole;
  if (!whole || rename(part.c_str(), path.c_str()) != 0) unlink(part.c_str());
}

void forget_old_voices(const std::string& folder, std::uint64_t bytes) {
  DIR* d = folder.empty() ? nullptr : opendir(folder.c_str());
  if (d == nullptr) return;
  struct kept {
    std::string path;
    std::uint64_t size;
    struct timespec used;
  };
  std::vector<kept> files;
  std::uint64_t total = 0;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    struct stat st;
    const std::string path = folder + "/" + name;
    if (name.size() < 6 || name.compare(name.size() - 6, 6, ".voice") != 0 ||
        lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      continue;
    files.push_back({path, static_cast<std::uint64_t>(st.st_size), st.st_mtim});
    total += static_cast<std::uint64_t>(st.st_size);
  }
  closedir(d);
  std::sort(files.begin(), files.end(), [](const kept& a, const kept& b) {
    return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec < b.used.tv_sec
                                          : a.used.tv_nsec < b.used.tv_nsec;
  });
  for (const kept& f : files) {
    if (total <= bytes) break;
    if (unlink(f.path.c_str()) == 0) total -= f.size;
  }
}
