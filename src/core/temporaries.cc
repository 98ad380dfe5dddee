#include "core/temporaries.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/placed_file.h"

namespace {

struct run_file {
  std::string final_name;
  std::string wave;  // empty: the bank or the log
  placed_file place;
};

// In the order they were made: the scripts take their names in it.
std::vector<std::unique_ptr<run_file>> files;
held_lock lock;

placement from_description() {
  placement how;
  how.no_link_on_the_way = true;
  return how;
}

run_file* find(const char* final_name, bool script) {
  for (auto& f : files)
    if (f->final_name == final_name && f->wave.empty() != script && f->place.pending())
      return f.get();
  return nullptr;
}

}  // namespace

void temporaries_start() {
  files.clear();
  lock.release();
}

bool create_temporary(out_file& f, const char* final_name, const char* wave) {
  const bool script = wave[0] != '\0';
  // A script of a wave whose name an earlier wave of this run had: the
  // later one replaces it, as it would in place.
  if (run_file* earlier = find(final_name, script)) earlier->place.discard();
  auto made = std::make_unique<run_file>();
  made->final_name = final_name;
  made->wave = wave;
  if (!made->place.create(f, final_name, from_description())) return false;
  files.push_back(std::move(made));
  return true;
}

bool finish_temporary(out_file& f, const char* final_name, const char* wave) {
  run_file* r = find(final_name, wave[0] != '\0');
  if (r != nullptr) return r->place.finish(f);
  io_close(&f);
  return false;
}

bool commit_temporary(const char* final_name, const out_file* still_open) {
  run_file* r = find(final_name, false);
  return r != nullptr && r->place.commit(still_open);
}

void discard_temporary(const char* final_name) {
  if (run_file* r = find(final_name, false)) r->place.discard();
}

void withdraw_file(const char* final_name) {
  for (auto& f : files)
    if (f->final_name == final_name && f->wave.empty() && f->place.committed()) f->place.withdraw();
}

const char* commit_plot_scripts() {
  // The wave's name outlives the run's files: the failure names it after
  // they have gone.
  static std::string failed_wave;
  for (auto& f : files) {
    if (f->wave.empty() || !f->place.pending()) continue;
    if (!f->place.commit()) {
      failed_wave = f->wave;
      return failed_wave.c_str();
    }
  }
  return nullptr;
}

void discard_plot_scripts() {
  for (auto& f : files)
    if (!f->wave.empty()) f->place.discard();
}

void sync_run_folders() {
  // Some file systems cannot sync a folder; the files are in place all
  // the same.
  std::set<int> synced;
  for (auto& f : files)
    if (f->place.committed() && synced.insert(f->place.folder()).second) f->place.sync_folder();
}

bool take_lock(const char* bank_name) {
  return lock.take(std::string(bank_name) + ".lock", from_description());
}

void remove_temporaries() {
  // The lock's file goes while the lock is still held: a run waiting for
  // it then takes the lock again under the name.
  files.clear();
  lock.release();
}

bool replaceable(const char* final_name, std::FILE* description, const char* template_path) {
  struct stat kind, target, input;
  if (!io_lstat(final_name, &kind)) return errno == ENOENT;
  // What the name leads to, if anywhere: never the description or the
  // template. A name that cannot be followed to its end may be either.
  if (io_stat(final_name, &target)) {
    auto same = [&] { return target.st_dev == input.st_dev && target.st_ino == input.st_ino; };
    if (description != nullptr && (!io_fstat(fileno(description), &input) || same())) return false;
    if (template_path != nullptr) {
      if (io_stat(template_path, &input)) {
        if (same()) return false;
      } else if (errno != ENOENT) {
        return false;
      }
    }
  } else if (errno != ENOENT) {
    return false;
  }
  if (S_ISLNK(kind.st_mode)) return true;
  return S_ISREG(kind.st_mode) && io_access(final_name, W_OK);
}
