// kalvox-bank list|sf2|wav BANK [OUT]: looks into a bank that kalvox wrote,
// and exports it for software players and editors.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bank/bank_listing.h"
#include "bank/bank_reader.h"
#include "bank/sf2_writer.h"
#include "bank/wav_export.h"

namespace {

const char* const usage =
    "Usage:  kalvox-bank list BANK\n"
    "        kalvox-bank sf2 BANK [OUT.sf2]\n"
    "        kalvox-bank wav BANK [FOLDER]\n";

// BANK's name without its folder and its ".s1m".
std::string base_name(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".s1m") == 0)
    name.resize(name.size() - 4);
  return name;
}

int run(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fputs(usage, stderr);
    return 2;
  }
  const std::string command = argv[1], path = argv[2];
  if (command == "list" && argc == 3) {
    list_bank(read_bank(path), stdout);
    return 0;
  }
  if (command == "sf2") {
    bank b = read_bank(path);
    write_sf2(b, base_name(path), argc == 4 ? argv[3] : base_name(path) + ".sf2");
    return 0;
  }
  if (command == "wav") {
    bank b = read_bank(path);
    std::string folder = argc == 4 ? argv[3] : ".";
    struct stat kind;
    if (stat(folder.c_str(), &kind) != 0 || !S_ISDIR(kind.st_mode))
      throw bank_error("no folder " + folder);
    write_wavs(b, folder);
    return 0;
  }
  std::fputs(usage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const bank_error& e) {
    std::fprintf(stderr, "kalvox-bank: %s: %s\n", argv[2], e.what());
    return 1;
  }
}
