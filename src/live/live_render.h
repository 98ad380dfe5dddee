// One render for the live page: the description made into a bank exactly
// as kalvox makes it, in a fresh folder of its own and a process of its
// own, and everything the page shows read back from that bank.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

// What one render may take before it is stopped: a description that
// asks for days of synthesis or more memory than the machine has must not
// hold up the page or the machine.
struct render_budget {
  double seconds = 10;
  std::int64_t megabytes = 4096;
  // The largest file it may write: a description of a few lines can ask
  // for a bank of gigabytes.
  std::int64_t file_megabytes = 1024;
};

// What a render is for: the page's view, or one file to download.
enum class render_product { page, bank, log, soundfont, listing };

struct render_result {
  // {status, output, log, diagnostics: [{line, column, severity, message,
  // notes}], mindba, waves: [{name, samples: [index]}], samples: [{name,
  // center, low, high, frequency, period, points, harmonics: [{number,
  // frequency, level}]}]}; "stopped" when the budget ended it.
  nlohmann::json answer;
  // The page's answer as the render wrote it, when it wrote one (see
  // sample_answer.h): answer then holds nothing of use.
  std::string text;
  // A download: its name, and the file open for reading, to be sent as it
  // is read (its folder is gone already); -1 when the description made none.
  // The page's render: its bank, open, for the harmonics of a sample the
  // page plays; the caller closes it.
  std::string file_name;
  int file = -1;
  std::uint64_t file_size = 0;
  // Given up because a newer request made it useless.
  bool out_of_date = false;
};

// kalvox-live started with this one argument is a render's own process:
// run_render_process(argc, argv) reads its job from standard input (the
// product's name, the megabytes of memory and of files it may take, the
// render's folder and the folder of voices kept, each ended by a NUL),
// makes desc.txt in the render's folder, writes the answer to standard
// output and ends the process.
extern const char* const render_process_flag;
[[noreturn]] void run_render_process(int argc, char** argv);

// out_of_date is asked while the render waits and runs: true ends it.
render_result render_description(const std::string& description, render_product product,
                                 const render_budget& budget,
                                 const std::function<bool()>& out_of_date);
