/*
 * Answers help and version first, then checks the command line against the command table and hands
 * describe its whole line, whose words it checks itself. Every other command reads the bank once
 * and goes by the command word to list, sf2, wav or render. A bank_error, a lack of memory or any
 * other standard exception becomes one message on err that names the bank's path, and exit status
 * 1. A run whose output was flushed without error returns 0.
 */
#include "kalvox_bank/kalvox_bank_command.h"

#include <climits>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/diagnostics.h"
#include "core/file_names.h"
#include "kalvox_bank/bank_listing.h"
#include "kalvox_bank/bank_reader.h"
#include "kalvox_bank/describe_command.h"
#include "kalvox_bank/render.h"
#include "kalvox_bank/sf2_writer.h"
#include "kalvox_bank/wav_export.h"

namespace {

// least and most count the words after the command word, that is argc - 2.
struct command {
  const char* name;
  const char* words;  // as the usage writes them
  int least, most;    // words after the command
  // What the file it writes is, and the ending its name has (in any
  // case); null for none, or a folder.
  const char* writes = nullptr;
  // The ending is checked only when the optional second word is given, the one in argv[3].
  const char* ending = nullptr;
  const char* other_words = nullptr;  // a second form, on a usage line of its own
};
// The order here is the order of the usage lines and of the list of names in "a command is needed:
// list, sf2, wav, render or describe".
const command commands[] = {{"list", "BANK", 1, 1},
                            {"sf2", "BANK [OUT.sf2]", 1, 2, "a SoundFont", ".sf2"},
                            {"wav", "BANK [FOLDER]", 1, 2},
                            {"render", "BANK OUT.wav", 2, 2, "a WAV file", ".wav"},
                            // Its words are its own to check: any number of
                            // sound files, and options among them.
                            {"describe", "BANK [-o FILE]", 0, INT_MAX, nullptr, nullptr,
                             "CYCLE.wav... [--note N] [--split K] [--channel C]\n"
                             "                             [--cycles K] [-o FILE]"}};

std::string usage() {
  std::string text;
  for (const command& c : commands) {
    // The first line starts "Usage:  " and the others start with eight spaces, so that every
    // "kalvox-bank" lines up.
    text += std::string(text.empty() ? "Usage:  " : "        ") + "kalvox-bank " + c.name + " " +
            c.words + "\n";
    if (c.other_words != nullptr)
      text += std::string("        kalvox-bank ") + c.name + " " + c.other_words + "\n";
  }
  return text;
}

std::string help() {
  return usage() +
         "\n"
         "Lists a bank that kalvox wrote, or exports it: list prints its waves and\n"
         "samples, sf2 writes a SoundFont, wav one WAV file per sample, and render\n"
         "every wave played into one WAV file. The bank is never changed. describe\n"
         "writes the description that makes the bank again, or makes single-cycle\n"
         "sound files into the description of a band-limited bank.\n"
         "\n"
         "Options:\n" +
         self_questions_help +
         "\n"
         "The manual: man kalvox-bank\n";
}

// BANK's name without its folder and its ".s1m".
std::string base_name(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  // Only a lowercase ".s1m" is removed: "/x/bank.s1m" gives "bank", while "bank.S1M" and a name of
  // just ".s1m" stay as they are.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".s1m") == 0)
    name.resize(name.size() - 4);
  return name;
}

// What is wrong with the command line, or "" when it asks for a command
// that can be done.
std::string wrong_with(int argc, char** argv, const command*& which) {
  std::vector<std::string> names = names_of(commands, &command::name);
  std::string all;
  for (std::size_t k = 0; k < names.size(); ++k)
    all += (k == 0 ? "" : k + 1 == names.size() ? " or " : ", ") + names[k];
  if (argc < 2) return "a command is needed: " + all;
  const std::string word = argv[1];
  if (asks_of_itself(argv[1])) return "`" + word + "` is given alone";
  if (word[0] == '-')
    return "`" + word + "` is no option: -h, --help and --version are, each alone";
  for (const command& c : commands)
    if (word == c.name) which = &c;
  if (which == nullptr) {
    const std::string near = closest_choice(word, names);
    return "`" + word + "` is no command: " + all +
           (near.empty() ? "" : "; did you mean `" + near + "`?");
  }
  // "sf2 b.s1m out.sf2" has argc 4, so 2 words are given.
  const int given = argc - 2;
  if (given < which->least) return word + " needs " + which->words;
  if (given > which->most) {
    std::string extra;
    // The words past the most allowed are quoted back: for "list a b", extra is "b".
    for (int k = 2 + which->most; k < argc; ++k)
      extra += std::string(extra.empty() ? "" : " ") + argv[k];
    return word + " takes " + which->words + ", and no more: `" + extra + "`";
  }
  // given == 2 guarantees that argv[3] exists; render always has it, since it needs 2 words.
  if (which->ending != nullptr && given == 2 && !ends_in(argv[3], which->ending))
    return "`" + std::string(argv[3]) + "` does not end in " + which->ending + ": " + word +
           " writes " + which->writes;
  return "";
}

}  // namespace

int kalvox_bank_command(int argc, char** argv, std::FILE* out, std::FILE* err) {
  switch (asked_of_itself(argc, argv)) {
    case self_question::help: return answered(help(), out);
    case self_question::version: return answered(version_line("kalvox-bank"), out);
    case self_question::none: break;
  }
  const command* which = nullptr;
  const std::string wrong = wrong_with(argc, argv, which);
  if (!wrong.empty()) return wrong_command_line("kalvox-bank", wrong, usage(), err);
  // describe allows 0 to INT_MAX words, so every describe line passes the checks above.
  if (std::string(which->name) == "describe")
    return describe_command(argc, argv, out, err, usage());
  // argv[2] exists here, because every command other than describe needs at least one word.
  const std::string verb = argv[1], path = argv[2];
  try {
    bank b = read_bank(path);
    if (verb == "list") {
      list_bank(b, out);
    } else if (verb == "sf2") {
      // Without OUT.sf2, the SoundFont is written to the current folder under the bank's base
      // name, for example "bank.sf2".
      write_sf2(b, base_name(path), argc == 4 ? argv[3] : base_name(path) + ".sf2", out);
    } else if (verb == "wav") {
      write_wavs(b, argc == 4 ? argv[3] : ".", out);
    } else {
      render_bank(b, argv[3], out);
    }
    // A write error on out, such as a full disk, must give status 1 rather than 0.
    if (std::fflush(out) != 0 || std::ferror(out) != 0) throw bank_error("cannot write its output");
    return 0;
  } catch (const bank_error& e) {
    std::fprintf(err, "kalvox-bank: %s: %s\n", path.c_str(), e.what());
  } catch (const std::bad_alloc&) {
    std::fprintf(err, "kalvox-bank: %s: not enough memory\n", path.c_str());
  } catch (const std::exception& e) {
    // A thread or a folder the system would not give.
    std::fprintf(err, "kalvox-bank: %s: %s\n", path.c_str(), e.what());
  }
  return 1;
}
