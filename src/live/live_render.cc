#include "live/live_render.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <exception>
#include <iterator>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "kalvox_bank/bank_reader.h"
#include "kalvox_bank/kalvox_bank_command.h"
#include "core/byte_order.h"
#include "core/diagnostics.h"
#include "core/file_io.h"
#include "core/file_names.h"
#include "core/run_context.h"
#include "core/scratch_folder.h"
#include "listings/normalisation_level.h"
#include "driver/run.h"
#include "live/sample_answer.h"
#include "live/voice_files.h"
#include "live/whole_file.h"
#include "s1m/s1m_writer.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string read_stream(std::FILE* f) {
  std::string text;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  return text;
}

void collect_diagnostic(void* to, const diagnostic& d) {
  static_cast<json*>(to)->push_back({{"line", d.line},
                                     {"column", d.column},
                                     {"severity", d.level == severity::error ? "error" : "warning"},
                                     {"message", d.message},
                                     {"notes", d.notes}});
}

// Each sample's harmonics as the plots draw them: in dB under the level
// the sample is normalised to, so a harmonic louder than the cycle's peak
// shows above 0 dB. Samples come in the order they are written.
struct levels_seen {
  std::vector<sample_levels> samples;
  double mindba = -60;  // the run's own, once a wave is made
};

void collect_spectra(void* to, const run_context& m, const wave& w, double voice_max) {
  levels_seen& seen = *static_cast<levels_seen*>(to);
  seen.mindba = m.o_mindba;
  for (const sample* s = w.samples; s != nullptr; s = s->next) {
    const double shift = normalisation_level(m, *s, voice_max);
    sample_levels l;
    // To a thousandth of a dB: the page's view needs no more, and the
    // full bank's answer stays megabytes shorter.
    for (const harmonic* h = s->harmonics; h != nullptr; h = h->next) {
      l.numbers.push_back(h->number);
      l.levels.push_back(std::round((h->level - shift) * 1000) / 1000);
    }
    // mindba leaves out what the recipe makes quieter than it, before the
    // sample is normalised: on the page's scale its line moves with it.
    l.threshold = std::round((m.o_mindba - shift) * 1000) / 1000;
    seen.samples.push_back(std::move(l));
  }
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

// The answer's waves, and its samples' text to go after the rest, their
// lists in data.
void read_back(const fs::path& path, const levels_seen& seen, json& answer,
               std::string& samples, answer_data& data) {
  const bank b = read_bank(path.string());
  for (const bank_wave& w : b.waves)
    answer["waves"].push_back({{"name", w.name}, {"samples", w.samples}});
  write_samples(samples, data, b, seen.samples);
  // The server keeps the bank, to fit a sample's harmonics when the page
  // plays it.
  answer["bank"] = path.filename().string();
}

#if !defined(__SANITIZE_ADDRESS__)
// The bytes of address space this process holds now.
std::int64_t address_space_used() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  long long pages = 0;
  if (f != nullptr) {
    if (std::fscanf(f, "%lld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * sysconf(_SC_PAGESIZE);
}
#endif

// A child ends with this status when an allocation fails: its memory
// budget was spent.
constexpr int spent_memory = 86;

// The downloads that are a file the run itself wrote, and the name each
// is saved under after the bank's.
const struct run_file {
  render_product product;
  bool bank;  // the bank; else the log
  const char* named;
} run_files[] = {
    {render_product::bank, true, ".s1m"},
    {render_product::log, false, ".log"},
    {render_product::listing, false, "-listing.log"},
};

// Runs in the render's own process, in its folder: kalvox on the
// description, then what the product needs of the bank. The answer goes
// to the parent as JSON through `to`.
void make_in_child(render_product product, const render_budget& budget, std::string voices,
                   int to) {
  json answer = {{"status", -1}, {"output", ""}, {"log", ""}, {"diagnostics", json::array()},
                 {"mindba", -60.0}, {"waves", json::array()}, {"samples", json::array()}};
  std::FILE* out = std::tmpfile();
  if (out == nullptr) _exit(1);
  json diagnostics = json::array();
  levels_seen seen;
  run_watch watch;
  watch.listener = {collect_diagnostic, &diagnostics};
  watch.wave_made = collect_spectra;
  watch.to = &seen;
  watch.bank_here = true;
  watch.listing = product == render_product::listing;
  watch.recall = recall_voice;
  watch.remember = remember_voice;
  watch.voices = &voices;
  char arg0[] = "kalvox", arg1[] = "desc.txt", arg2[] = "init.s1m";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  const int status = kalvox_run(3, argv, out, synthesis_path::fast, &watch);
  std::string printed = read_stream(out);
  std::string samples;
  answer_data data;
  answer["status"] = status;
  answer["diagnostics"] = diagnostics;
  const fs::path log = written(".", ".log");
  std::string log_text;
  if (!log.empty() && read_whole_file(log.string(), log_text)) answer["log"] = log_text;
  const fs::path bank_path = written(".", ".s1m");
  // The downloads are named after the bank, in the browser's header too:
  // only plain characters of the file statement's name go there.
  const std::string name = safe_file_name(bank_path.stem().string(), "bank");
  if (status == 0 && !bank_path.empty()) {
    try {
      if (product == render_product::page) read_back(bank_path, seen, answer, samples, data);
      for (const run_file& f : run_files)
        if (f.product == product)
          answer["file"] = {(f.bank ? bank_path : log).filename().string(), name + f.named};
    } catch (const bank_error& e) {
      printed += e.what();
    }
    if (product == render_product::soundfont) {
      const std::string sf2 = name + ".sf2", bank_name = bank_path.filename().string();
      char b0[] = "kalvox-bank", b1[] = "sf2";
      char* bank_argv[] = {b0, b1, const_cast<char*>(bank_name.c_str()),
                           const_cast<char*>(sf2.c_str()), nullptr};
      std::FILE* err = std::tmpfile();
      if (err != nullptr && kalvox_bank_command(4, bank_argv, out, err) == 0)
        answer["file"] = {sf2, sf2};
      else if (err != nullptr)
        printed += read_stream(err);
    }
  }
  answer["output"] = printed;
  answer["mindba"] = seen.mindba;
  if (io_met_size_limit())
    answer["stopped"] = "Stopped: this description makes a file of more than " +
                        std::to_string(budget.file_megabytes) +
                        " MB, the most one render may write.";
  if (!samples.empty()) answer.erase("samples");
  std::string text = answer.dump(-1, ' ', false, json::error_handler_t::replace);
  if (!samples.empty()) {
    text.back() = ',';
    text += "\"samples\":" + samples + "}";
  }
  if (product == render_product::page) text = framed_answer(text, data);
  if (!write_all(to, text)) _exit(1);
}

const char* const product_names[] = {"page", "bank", "log", "soundfont", "listing"};

// The voices that renders made, for the renders after them: a folder of
// the server's own, gone with it. Empty when it could not be made: every
// voice is then made anew.
const std::string& voice_folder() {
  static const scratch_folder folder("kalvox-live", "voices");
  return folder.path();
}

// What the voices kept may take on disk: a few full banks' worth.
constexpr std::uint64_t voice_folder_bytes = std::uint64_t{256} << 20;

// The render's process, in its folder, from its start to its end: it ends
// here whatever happens, its answer written to `to`.
[[noreturn]] void render_here(render_product product, const render_budget& budget,
                              const char* voices, int to) {
  // kalvox takes a write past the limit as a full disk, in its own words.
  const rlim_t file_bytes = static_cast<rlim_t>(budget.file_megabytes) << 20;
  const rlimit file_limit{file_bytes, file_bytes};
  setrlimit(RLIMIT_FSIZE, &file_limit);
#if !defined(__SANITIZE_ADDRESS__)
  // The budget is what the render adds to the program as it starts, so
  // that it has as much room as kalvox run alone under that limit.
  // (The sanitizers reserve terabytes of address space for their books.)
  const rlim_t bytes = static_cast<rlim_t>(address_space_used() + (budget.megabytes << 20));
  const rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_AS, &limit);
#else
  (void)budget;
#endif
  // kalvox answers a failed allocation of its own by making points twice
  // or refusing in its own words; one it did not expect ends the render,
  // in whatever thread, as a spent budget.
  std::set_terminate([] {
    if (std::exception_ptr e = std::current_exception()) {
      try {
        std::rethrow_exception(e);
      } catch (const std::bad_alloc&) {
        _exit(spent_memory);
      } catch (...) {
      }
    }
    _exit(1);
  });
  try {
    make_in_child(product, budget, voices, to);
  } catch (const std::bad_alloc&) {
    _exit(spent_memory);
  } catch (...) {
    _exit(1);
  }
  _exit(0);
}

// At most two of the page's renders make their banks at once, one a core,
// and one download beside them, so that downloads never keep the page
// waiting; the others wait their turn, and give it up when a newer request
// (or a client gone) makes them useless.
class render_slots {
 public:
  explicit render_slots(int count) : free_(count) {}
  bool take(const std::function<bool()>& out_of_date) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (free_ == 0) {
      if (out_of_date()) return false;
      freed_.wait_for(lock, std::chrono::milliseconds(20));
    }
    --free_;
    return true;
  }
  void give_back() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++free_;
    freed_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  int free_;
};

render_slots page_slots(2), download_slots(1);

// What the page says of a render its budget ended.
std::string budget_spent(const char* what, double limit, const char* unit, const char* most) {
  char text[160];
  std::snprintf(text, sizeof text,
                "Stopped: this description %s %g %s to make, the most one render may %s.", what,
                limit, unit, most);
  return text;
}

// The child's answer as it arrives, until it ends, runs out of time or is
// no longer wanted; then the child is gone.
struct child_end {
  std::string text;
  int status = 0;  // as waitpid gives it
  bool over_time = false;
  bool unwanted = false;
};

// A file of the render opened before its folder goes: its bytes stay
// readable through the descriptor.
bool keep_open(const std::string& path, render_result& result) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    result.file = fd;
    result.file_size = static_cast<std::uint64_t>(st.st_size);
    return true;
  }
  if (fd >= 0) close(fd);
  return false;
}

child_end await_child(pid_t child, int from, const render_budget& budget,
                      const std::function<bool()>& out_of_date) {
  child_end end;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(budget.seconds));
  char buffer[65536];
  for (;;) {
    pollfd ready{from, POLLIN, 0};
    const int n = poll(&ready, 1, 20);
    if (n > 0) {
      const ssize_t got = read(from, buffer, sizeof buffer);
      if (got == 0) break;
      if (got > 0) end.text.append(buffer, static_cast<std::size_t>(got));
      if (got < 0 && errno != EINTR && errno != EAGAIN) break;
    }
    if (out_of_date()) {
      end.unwanted = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      end.over_time = true;
      break;
    }
  }
  if (end.unwanted || end.over_time) kill(child, SIGKILL);
  while (waitpid(child, &end.status, 0) < 0 && errno == EINTR) {
  }
  return end;
}

// A render's process, started before it is needed: the program's start
// (its shared libraries) costs more than an example's whole render, so
// one always waits, for the render after this one.
struct render_process {
  pid_t pid = -1;
  int job = -1;     // where its job goes, then closed
  int answer = -1;  // where its answer comes from
};

// The program started afresh, its job and answer pipes as its standard
// input and output. A copy of the server could hold a lock that another
// of its threads had at the fork, an allocator's say, and wait on it for
// ever: between fork and exec only system calls, with everything they
// need made before.
render_process start_render_process() {
  int job[2], answer[2];
  if (pipe2(job, O_CLOEXEC) != 0) return {};
  if (pipe2(answer, O_CLOEXEC) != 0) {
    close(job[0]);
    close(job[1]);
    return {};
  }
  std::string flag = render_process_flag, self = "/proc/self/exe";
  char* argv[] = {self.data(), flag.data(), nullptr};
  const pid_t server = getpid();
  const pid_t child = fork();
  if (child == 0) {
    // A server that dies takes its renders with it, the waiting one too.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != server) _exit(1);
    if (dup2(job[0], 0) != 0 || dup2(answer[1], 1) != 1) _exit(1);
    // Nor the server's sockets: a render keeps no connection open.
    if (close_range(3, ~0U, 0) != 0)
      for (int fd = 3; fd < 1024; ++fd) close(fd);
    execv(self.c_str(), argv);
    _exit(1);
  }
  close(job[0]);
  close(answer[1]);
  if (child < 0) {
    close(job[1]);
    close(answer[0]);
    return {};
  }
  return {child, job[1], answer[0]};
}

// The one waiting render process, made by a thread that lives as long as
// the server: a process dies with the thread that started it (see
// PR_SET_PDEATHSIG), and the connections' threads come and go.
class spare_renders {
 public:
  // The waiting process, or one started now; pid -1 when none can be.
  render_process take() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!started_) {
      started_ = true;
      std::thread([this] { make(); }).detach();
    }
    changed_.wait(lock, [this] { return ready_.pid >= 0 || failed_; });
    render_process p = ready_;
    ready_ = {};
    failed_ = false;
    changed_.notify_all();
    return p;
  }

 private:
  [[noreturn]] void make() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return ready_.pid < 0 && !failed_; });
      lock.unlock();
      const render_process p = start_render_process();
      lock.lock();
      ready_ = p;
      // A failure is told to the next render alone, then tried again.
      failed_ = p.pid < 0;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  render_process ready_;
  bool failed_ = false;
  bool started_ = false;
};

// Never destroyed: its thread runs until the server ends.
spare_renders& spares() {
  static spare_renders* const spare = new spare_renders;
  return *spare;
}

// The job, in words that no path can hold a part of: the product, the
// budget's megabytes of memory and of files, the render's folder and the
// folder of voices.
std::string job_of(render_product product, const render_budget& budget, const std::string& folder,
                   const std::string& voices) {
  std::string job;
  for (const std::string& word :
       {std::string(product_names[static_cast<int>(product)]), std::to_string(budget.megabytes),
        std::to_string(budget.file_megabytes), folder, voices})
    job += word + '\0';
  return job;
}

// A waiting render process given the job. One that died meanwhile takes
// no job: the next one does. pid < 0: none could be started.
render_process started_render(const std::string& job) {
  render_process child;
  for (int attempt = 0; attempt < 2 && child.pid < 0; ++attempt) {
    child = spares().take();
    if (child.pid < 0) break;
    const bool sent = write_all(child.job, job);
    close(child.job);
    if (sent) break;
    kill(child.pid, SIGKILL);
    while (waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    close(child.answer);
    child = {};
  }
  return child;
}

// What a render process that ended by itself answered, into result: the
// page's answer as it was written, any other as its JSON, with the file it
// made kept open for the download.
void take_answer(child_end& end, render_product product, const scratch_folder& folder,
                 render_result& result) {
  const bool answered = WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0;
  // The page's answer goes out as the render wrote it: a full bank's is
  // megabytes, not worth reading twice. Only its JSON part is read here,
  // for the bank that the page may ask to play.
  if (answered && product == render_product::page && end.text.size() >= 4) {
    const auto* head = reinterpret_cast<const unsigned char*>(end.text.data());
    const std::size_t length = get_le32(head);
    const json part = json::parse(end.text.substr(4, length), nullptr, false);
    if (part.is_object() && part.contains("bank") && part["bank"].is_string())
      keep_open(folder.file(part["bank"].get<std::string>()), result);
    result.text = std::move(end.text);
    return;
  }
  const json answer = json::parse(end.text, nullptr, false);
  if (!answered || answer.is_discarded()) {
    char text[120];
    std::snprintf(text, sizeof text, "The render ended without an answer (%s %d).",
                  WIFSIGNALED(end.status) ? "signal" : "status",
                  WIFSIGNALED(end.status) ? WTERMSIG(end.status) : WEXITSTATUS(end.status));
    result.answer["output"] = text;
    return;
  }
  result.answer = answer;
  if (answer.contains("file")) {
    if (keep_open(folder.file(answer["file"][0].get<std::string>()), result))
      result.file_name = answer["file"][1].get<std::string>();
    result.answer.erase("file");
  }
}

}  // namespace

render_result render_description(const std::string& description, render_product product,
                                 const render_budget& budget,
                                 const std::function<bool()>& out_of_date) {
  render_result result;
  result.answer = {{"status", -1}, {"output", ""}, {"log", ""}, {"diagnostics", json::array()},
                   {"mindba", -60.0}, {"waves", json::array()}, {"samples", json::array()}};
  render_slots& slots = product == render_product::page ? page_slots : download_slots;
  if (!slots.take(out_of_date)) {
    result.out_of_date = true;
    return result;
  }
  struct slot_back {
    render_slots& slots;
    ~slot_back() { slots.give_back(); }
  } back{slots};
  // A render's own folder, gone with everything in it when the render
  // ends; its inputs are thrown away with it, and need no sync.
  scratch_folder folder("kalvox-live");
  if (!folder.made() || !folder.write("init.s1m", std::string(s1m_header_size, '\0')) ||
      !folder.write("desc.txt", description)) {
    result.answer["output"] = "Cannot make a folder for the render.";
    return result;
  }
  // Its own process: a render that runs too long or asks for too much can
  // be ended whole, and its folder is its working folder without moving
  // the server's.
  const std::string voices = voice_folder();
  const std::string job = job_of(product, budget, folder.path(), voices);
  render_process child = started_render(job);
  if (child.pid < 0) {
    result.answer["output"] = "Cannot start the render.";
    return result;
  }
  child_end end = await_child(child.pid, child.answer, budget, out_of_date);
  close(child.answer);
  forget_old_voices(voices, voice_folder_bytes);
  if (end.unwanted) {
    result.out_of_date = true;
    return result;
  }
  if (end.over_time) {
    result.answer["stopped"] = budget_spent("takes longer than", budget.seconds, "s", "take");
    return result;
  }
  if (WIFEXITED(end.status) && WEXITSTATUS(end.status) == spent_memory) {
    result.answer["stopped"] = budget_spent("needs more than", static_cast<double>(budget.megabytes), "MB", "use");
    return result;
  }
  take_answer(end, product, folder, result);
  return result;
}

const char* const render_process_flag = "--render-process";

void run_render_process(int argc, char** /*argv*/) {
  if (argc != 2) _exit(2);
  // The job, once the server sends it; a server gone before then sends
  // nothing.
  std::string job;
  char buffer[4096];
  for (ssize_t got; (got = read(0, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) _exit(2);
    job.append(buffer, static_cast<std::size_t>(got));
  }
  std::vector<std::string> words;
  for (std::size_t at = 0, end; (end = job.find('\0', at)) != std::string::npos; at = end + 1)
    words.push_back(job.substr(at, end - at));
  if (words.size() != 5 || chdir(words[3].c_str()) != 0) _exit(2);
  render_budget budget;
  budget.megabytes = std::atoll(words[1].c_str());
  budget.file_megabytes = std::atoll(words[2].c_str());
  for (int p = 0; p < static_cast<int>(std::size(product_names)); ++p)
    if (words[0] == product_names[p])
      render_here(static_cast<render_product>(p), budget, words[4].c_str(), 1);
  _exit(2);
}
