/*
 * Turns a bank or a single-cycle sound file into the description that would make it. A file is
 * taken as a bank by its contents, and as sound only by its name. Any other path returns true and
 * leaves o as it was. The three caught failures become false, with why naming the path.
 */
#include "live/opened_file.h"

#include <new>

#include "kalvox_bank/bank_reader.h"
#include "kalvox_bank/described_bank.h"
#include "kalvox_bank/described_cycles.h"
#include "kalvox_bank/described_file.h"
#include "kalvox_bank/description_lines.h"
#include "kalvox_bank/sound_cycle.h"

bool open_file(const std::string& path, opened_file& o, std::string& why) {
  try {
    description d;
    bank b;
    if (reads_as_bank(path, b)) {
      // The bank's name is the path after its last slash; a path without one keeps it whole, since
      // npos + 1 wraps to 0.
      d = describe_bank(b, path.substr(path.find_last_of('/') + 1));
    } else if (named_as_sound(path)) {
      const std::vector<sound_cycle> cycles = {read_sound_cycle(path, cycle_reading())};
      d = describe_cycles(cycles, cycle_layout(), file_stem(path));
    } else {
      // Neither bank nor sound: o stays untouched, so the caller reads the path as a description.
      return true;
    }
    o.from = path;
    o.text = d.text();
    o.losses = std::move(d.losses);
    return true;
  } catch (const bank_error& e) {
    why = path + ": " + e.what();
  } catch (const describe_failure& e) {
    why = path + ": " + e.what();
  } catch (const std::bad_alloc&) {
    why = path + ": not enough memory";
  }
  return false;
}
