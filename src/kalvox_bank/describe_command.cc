#include "kalvox_bank/describe_command.h"

#include <malloc.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "kalvox_bank/bank_reader.h"
#include "kalvox_bank/described_bank.h"
#include "kalvox_bank/described_cycles.h"
#include "kalvox_bank/export_file.h"
#include "kalvox_bank/sound_cycle.h"
#include "s1m/s1m_layout.h"

namespace {

struct request {
  std::vector<std::string> files;
  std::string output;  // empty: standard output
  cycle_layout layout;
  cycle_reading reading;
  bool for_sound = false;  // an option that only sound files take was given
};

bool whole_number(const char* word, int least, int most, int& value) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(word, &end, 10);
  if (end == word || *end != '\0' || errno == ERANGE || v < least || v > most) return false;
  value = static_cast<int>(v);
  return true;
}

// What the command line asks; false with the message for a wrong one.
bool read_request(int argc, char** argv, request& r, std::string& wrong) {
  struct option {
    const char* name;
    int least, most;
    int* value;
    const char* what;
  };
  const option options[] = {
      {"--note", 0, 127, &r.layout.lowest_note, "a note from 0 to 127"},
      {"--split", 1, 128, &r.layout.split, "a number of notes from 1 to 128"},
      {"--channel", 1, INT_MAX, &r.reading.channel, "a channel, from 1"},
      {"--cycles", 1, INT_MAX, &r.reading.cycles, "a number of cycles, from 1"},
  };
  for (int k = 2; k < argc; ++k) {
    const std::string word = argv[k];
    if (word == "-o") {
      if (k + 1 >= argc || !r.output.empty()) return false;
      r.output = argv[++k];
      if (r.output.empty()) return false;
      continue;
    }
    bool known = false;
    for (const option& o : options) {
      if (word != o.name) continue;
      known = true;
      if (k + 1 >= argc) return false;
      if (!whole_number(argv[++k], o.least, o.most, *o.value)) {
        wrong = std::string(o.name) + " takes " + o.what + ", not " + argv[k];
        return false;
      }
      r.for_sound = true;
    }
    if (known) continue;
    if (word.size() > 1 && word[0] == '-') return false;
    r.files.push_back(word);
  }
  return !r.files.empty();
}

bool ends_with(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The description whole, then written: into its file, never one it was
// made from, or on standard output.
void write_out(const description& d, const request& r, const std::vector<export_input>& inputs,
               std::FILE* out) {
  if (r.output.empty()) {
    for (const std::string& piece : d.pieces)
      if (std::fwrite(piece.data(), 1, piece.size(), out) != piece.size()) break;
    if (std::fflush(out) != 0 || std::ferror(out) != 0) throw bank_error("cannot write its output");
    return;
  }
  export_file file(inputs, r.output);
  for (const std::string& piece : d.pieces) file.write(piece.data(), piece.size());
  file.commit();
}

description describe_sounds(const request& r, std::vector<export_input>& inputs,
                            std::vector<sound_cycle>& cycles) {
  const std::int64_t waves = static_cast<std::int64_t>(r.files.size());
  const std::int64_t samples = waves * samples_per_wave(r.layout);
  if (waves > most_waves || samples > most_samples)
    throw describe_failure(
        "describe", std::to_string(waves) + " files make " + std::to_string(waves) + " waves of " +
                        std::to_string(samples_per_wave(r.layout)) + " samples, " +
                        std::to_string(samples) + " samples: more than the 1024 a bank holds");
  for (const std::string& path : r.files) {
    cycles.push_back(read_sound_cycle(path, r.reading));
    inputs.push_back({cycles.back().file.get(), "the file " + path});
  }
  return describe_cycles(cycles, r.layout,
                         r.output.empty() ? file_stem(r.files[0]) : file_stem(r.output));
}

}  // namespace

int describe_command(int argc, char** argv, std::FILE* out, std::FILE* err, const char* usage) {
  // Every fit takes arrays of up to megabytes and gives them back: kept by
  // the allocator from one sample to the next rather than handed back to
  // the system, they cost no fresh pages each time.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  request r;
  std::string wrong;
  if (!read_request(argc, argv, r, wrong)) {
    if (wrong.empty())
      std::fputs(usage, err);
    else
      std::fprintf(err, "kalvox-bank: describe: %s\n", wrong.c_str());
    return 2;
  }
  const std::string subject = r.files.size() == 1 ? r.files[0] : "describe";
  try {
    description d;
    std::vector<export_input> inputs;
    std::vector<sound_cycle> cycles;
    bank b;
    // One file that reads as a bank is one; a .s1m file that does not is
    // told why.
    bool is_bank = false;
    if (r.files.size() == 1) {
      try {
        b = read_bank(r.files[0]);
        is_bank = true;
      } catch (const bank_error&) {
        if (ends_with(r.files[0], ".s1m")) throw;
      }
    }
    if (is_bank) {
      if (r.for_sound) {
        std::fprintf(err,
                     "kalvox-bank: describe: --note, --split, --channel and --cycles are for sound "
                     "files, not a bank\n");
        return 2;
      }
      inputs.push_back({b.file.get(), "the bank"});
      d = describe_bank(b, r.files[0].substr(r.files[0].find_last_of('/') + 1));
    } else {
      d = describe_sounds(r, inputs, cycles);
    }
    write_out(d, r, inputs, out);
    for (const std::string& loss : d.losses)
      std::fprintf(err, "kalvox-bank: %s: %s\n", subject.c_str(), loss.c_str());
    return 0;
  } catch (const describe_failure& e) {
    std::fprintf(err, "kalvox-bank: %s: %s\n", e.subject.c_str(), e.what());
  } catch (const bank_error& e) {
    std::fprintf(err, "kalvox-bank: %s: %s\n", subject.c_str(), e.what());
  } catch (const std::bad_alloc&) {
    std::fprintf(err, "kalvox-bank: %s: not enough memory\n", subject.c_str());
  } catch (const std::exception& e) {
    std::fprintf(err, "kalvox-bank: %s: %s\n", subject.c_str(), e.what());
  }
  return 1;
}
