/*
 * voice_proc checks a voice statement's words in order, ends the run at the first that fails, and
 * only after all pass writes the current voice's name, category, bend, key range and normalisation
 * into m, clearing its wave and sample counts.
 */
#include "statements/voice_statement.h"

#include <cstring>
#include <string>

#include "core/errex.h"
#include "core/normalisation.h"
#include "core/run_context.h"
#include "reader/line_reader.h"
#include "reader/number_words.h"
#include "statements/categories.h"

namespace {

// A note or bend word: a whole number 0..127.
int midi_word(run_context& m, const char* word, const char* bad, const char* out_of_range) {
  int v = int_word(m, word, bad);
  if (v < 0 || v > 127) refuse_range(m, word, out_of_range, "the range is 0 to 127");
  return v;
}

}  // namespace

void voice_proc(run_context& m) {
  // Name and category are required; after them come bend, then low and high as a pair, then the
  // normalisation word.
  if (argc < 3 || argc > 7) errex(m, 1, "Incorrect number of arguments.");
  if (std::strlen(arg2) > 12)
    errex_refused(m, "Name > 12 chars.",
                  saying(2, "has " + std::to_string(std::strlen(arg2)) + " characters; a voice's name has at most 12"));
  if (chkcat(arg3) < 0)
    errex_refused(m, "Unknown Category.", one_of(3, {categories, categories + category_count}));
  int bend = 0;
  if (argc >= 4) bend = midi_word(m, arg4, "Bend bad number.", "Bend must be >= 0 and < 128.");
  // -1 on both ends means no key range was given, as norm_unset means no normalisation word was
  // given.
  int low = -1;
  int high = -1;
  if (argc >= 5) {
    if (argc == 5) errex(m, 1, "Must specify both low and high.");
    low = midi_word(m, arg5, "Low bad number.", "Low must be >= 0 and < 128.");
    high = midi_word(m, arg6, "High bad number.", "High must be >= 0 and < 128.");
    if (high < low)
      errex_refused(m, "Low must be <= High.", saying(6, "is below the low note, " + std::to_string(low)));
  }
  int norm = norm_unset;
  if (argc == 7) {
    if (std::strcmp(arg7, "sample") == 0)
      norm = norm_per_sample;
    else if (std::strcmp(arg7, "voice") == 0)
      norm = norm_per_voice;
    else
      errex_refused(m, "Normalization type must be sample or voice.", one_of(7, {"sample", "voice"}));
  }
  // chkcat has accepted arg3, and the name's length was checked at 12 before this copy.
  std::memcpy(m.v_cat, arg3, 3);
  std::strcpy(m.v_name, arg2);
  m.v_bend = bend;
  m.v_low = low;
  m.v_high = high;
  m.v_norm = norm;
  m.v_waves = 0;
  m.w_samples = 0;
  m.v_line = m.place.line;
  m.v_name_column = m.place.columns[1];
  // columns[k] belongs to word k+1: 1 is the name and 6 the normalisation word. Without a seventh
  // word, column 0, the statement word's, is recorded.
  m.v_norm_column = m.place.columns[argc == 7 ? 6 : 0];
}
