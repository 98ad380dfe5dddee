// Runs over a bank of an earlier run, for tests of what a refused run must
// leave alone: the earlier bank, byte for byte, for a refused run to leave
// as it was; the checks of a refusal and of a whole bank; the search for
// temporary files; and running kalvox as a user whom file modes stop.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/description_text.h"
#include "support/run_kalvox.h"

namespace kalvox_test {

// A bank of an earlier run: every byte value, so that any rewrite shows.
extern const std::string earlier_bank;

// The log's first line once bank.s1m is named.
extern const std::string opened;

// The smallest voice: one wave of one 441 Hz sample, 204 bytes of data.
extern const std::string tone_voice;

// The length of the longest line of text.
std::size_t longest_line(const std::string& text);

// The size of a bank with this many bytes of sample data: the header and
// the data, rounded up to a whole block.
std::size_t bank_size(long data_bytes);

// Every name anywhere under the folder that looks like a temporary bank.
std::vector<std::string> temporaries(const temp_dir& dir);

// File modes do not stop root: run as root, kalvox runs as the user nobody
// instead, to meet them as any user would. open_to_a_user first opens the
// folder and its files to that user; the test then takes away what it
// means to. can_run_as_a_user is false when root has no way to do that.
bool running_as_root();
void open_to_a_user(const temp_dir& dir);
run_result run_as_a_user(const temp_dir& dir, const std::vector<std::string>& args);
bool can_run_as_a_user();

// The description, a blank template and an earlier bank, then the run.
run_result run_over_earlier_bank(const temp_dir& dir, const std::string& description);

// A refused run: status 1, exactly the message where it belongs (printed
// before the log exists, or in the log), the earlier bank untouched,
// nothing temporary left.
void expect_refusal(const temp_dir& dir, const run_result& r, const std::string& printed,
                    const std::string& log, const std::string& bank = "bank.s1m");

// The description run over an earlier bank, and refused so.
void expect_refused_run(const std::string& description, const std::string& printed,
                        const std::string& log);

// A complete run over an earlier bank (with "option debug"): the new bank in
// its place, whole, and every allocation released.
void expect_whole_bank(const temp_dir& dir, const run_result& r, int waves, int samples,
                       long bytes);

}  // namespace kalvox_test
