#include "kalvox_bank/kalvox_bank_command.h"

#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "kalvox_bank/bank_listing.h"
#include "kalvox_bank/bank_reader.h"
#include "kalvox_bank/describe_command.h"
#include "kalvox_bank/render.h"
#include "kalvox_bank/sf2_writer.h"
#include "kalvox_bank/wav_export.h"

namespace {

const char* const usage =
    "Usage:  kalvox-bank list BANK\n"
    "        kalvox-bank sf2 BANK [OUT.sf2]\n"
    "        kalvox-bank wav BANK [FOLDER]\n"
    "        kalvox-bank render BANK OUT.wav\n"
    "        kalvox-bank describe BANK [-o FILE]\n"
    "        kalvox-bank describe CYCLE.wav... [--note N] [--split K] [--channel C]\n"
    "                             [--cycles K] [-o FILE]\n";

// BANK's name without its folder and its ".s1m".
std::string base_name(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".s1m") == 0)
    name.resize(name.size() - 4);
  return name;
}

struct command {
  const char* name;
  int least, most;  // words after the command
};
const command commands[] = {{"list", 1, 1}, {"sf2", 1, 2}, {"wav", 1, 2}, {"render", 2, 2}};

}  // namespace

int kalvox_bank_command(int argc, char** argv, std::FILE* out, std::FILE* err) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(usage, out);
    return std::fflush(out) == 0 && std::ferror(out) == 0 ? 0 : 1;
  }
  if (argc >= 2 && std::strcmp(argv[1], "describe") == 0)
    return describe_command(argc, argv, out, err, usage);
  const command* which = nullptr;
  for (const command& c : commands)
    if (argc >= 2 && std::strcmp(argv[1], c.name) == 0 && argc - 2 >= c.least &&
        argc - 2 <= c.most)
      which = &c;
  if (which == nullptr) {
    std::fputs(usage, err);
    return 2;
  }
  const std::string verb = argv[1], path = argv[2];
  try {
    bank b = read_bank(path);
    if (verb == "list") {
      list_bank(b, out);
    } else if (verb == "sf2") {
      write_sf2(b, base_name(path), argc == 4 ? argv[3] : base_name(path) + ".sf2", out);
    } else if (verb == "wav") {
      write_wavs(b, argc == 4 ? argv[3] : ".", out);
    } else {
      render_bank(b, argv[3], out);
    }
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
