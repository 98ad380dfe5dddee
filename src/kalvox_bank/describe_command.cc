/*
 * Describes a bank, or single-cycle sound files, and writes the result out. The command line is
 * read into a request; if exactly one file is named and it reads as a bank, the bank is described,
 * and otherwise every file is read as a sound cycle and described as a band-limited bank. The
 * description is built whole before write_out puts it on standard output, or into an export_file
 * that is given the list of inputs read and is committed at the end. Losses are reported on err
 * only after the write succeeds, and any failure ends as one message with status 1.
 */
#include "kalvox_bank/describe_command.h"

#include <malloc.h>

#include <climits>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "kalvox_bank/bank_reader.h"
#include "kalvox_bank/described_bank.h"
#include "kalvox_bank/described_cycles.h"
#include "kalvox_bank/described_file.h"
#include "kalvox_bank/export_file.h"
#include "kalvox_bank/sound_cycle.h"
#include "reader/number_words.h"
#include "s1m/s1m_layout.h"

namespace {

// for_sound is set by any of the four numeric options, so a bank can be refused when one of them
// is given.
struct request {
  std::vector<std::string> files;
  std::string output;  // empty: standard output
  cycle_layout layout;
  cycle_reading reading;
  bool for_sound = false;  // an option that only sound files take was given
};

// value is left untouched when aconvi fails or the number is out of range; for example, "200"
// given to --note (0 to 127) is refused.
bool whole_number(const char* word, int least, int most, int& value) {
  int v = 0;
  if (aconvi(word, &v) != 0 || v < least || v > most) return false;
  value = v;
  return true;
}

// What the command line asks; false with what is wrong with it.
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
  // Starts at 2 because argv[1] is "describe".
  for (int k = 2; k < argc; ++k) {
    const std::string word = argv[k];
    if (word == "-o") {
      if (!r.output.empty()) {
        wrong = "-o is given twice";
        return false;
      }
      // An empty FILE is refused because an empty output means standard output.
      if (k + 1 >= argc || argv[k + 1][0] == '\0') {
        wrong = "-o needs FILE";
        return false;
      }
      r.output = argv[++k];
      continue;
    }
    const option* o = nullptr;
    for (const option& each : options)
      if (word == each.name) o = &each;
    // A repeated numeric option is accepted, and its last value overwrites the earlier ones.
    if (o != nullptr) {
      if (k + 1 >= argc) {
        wrong = std::string(o->name) + " needs " + o->what;
        return false;
      }
      if (!whole_number(argv[++k], o->least, o->most, *o->value)) {
        wrong = std::string(o->name) + " takes " + o->what + ", not " + argv[k];
        return false;
      }
      r.for_sound = true;
      continue;
    }
    // A lone "-" has size 1, so it is taken as a file name rather than an option.
    if (word.size() > 1 && word[0] == '-') {
      wrong = "`" + word + "` is no option: -o, --note, --split, --channel and --cycles are";
      return false;
    }
    r.files.push_back(word);
  }
  // wrong is still empty on reaching this line, so the request is accepted exactly when files were
  // named.
  if (r.files.empty()) wrong = "a bank or sound files are needed";
  return wrong.empty();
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
  // With the default layout (lowest note 0, split 12), a wave has (128 + 11) / 12 = 11 samples, so
  // 10 files make 110 samples.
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
  // The bank's name comes from the output file's stem when -o is given, and from the first sound
  // file's stem otherwise.
  return describe_cycles(cycles, r.layout,
                         r.output.empty() ? file_stem(r.files[0]) : file_stem(r.output));
}

}  // namespace

int describe_command(int argc, char** argv, std::FILE* out, std::FILE* err,
                     const std::string& usage) {
  // Every fit takes arrays of up to megabytes and gives them back: kept by
  // the allocator from one sample to the next rather than handed back to
  // the system, they cost no fresh pages each time.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  request r;
  std::string wrong;
  if (!read_request(argc, argv, r, wrong))
    return wrong_command_line("kalvox-bank", "describe: " + wrong, usage, err);
  // Messages name the file when only one was given, and "describe" otherwise.
  const std::string subject = r.files.size() == 1 ? r.files[0] : "describe";
  try {
    description d;
    std::vector<export_input> inputs;
    std::vector<sound_cycle> cycles;
    bank b;
    // One file that reads as a bank is one; a .s1m file that does not is
    // told why.
    if (r.files.size() == 1 && reads_as_bank(r.files[0], b)) {
      // Options for sound files make the command line wrong for a bank: status 2 with the usage,
      // not 1.
      if (r.for_sound)
        return wrong_command_line(
            "kalvox-bank",
            "describe: --note, --split, --channel and --cycles are for sound files, not a bank",
            usage, err);
      inputs.push_back({b.file.get(), "the bank"});
      // When the path has no '/', find_last_of gives npos, and npos + 1 wraps to 0, so the whole
      // path is kept.
      d = describe_bank(b, r.files[0].substr(r.files[0].find_last_of('/') + 1));
    } else {
      d = describe_sounds(r, inputs, cycles);
    }
    // If writing throws, the losses are never printed, because the catch handlers below run
    // instead.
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
