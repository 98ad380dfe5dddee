/*
 * Handles the explicit wave, sample and harmonic statements. Each checks its word count and any
 * numbers it takes. When one is wrong, the run ends with a message on the word at fault. Only
 * after every check does it add its record through add_wave, add_sample or add_harmonic.
 */
#include "core/sampler_units.h"
#include "expand/explicit_waves.h"

#include <cstdio>
#include <string>

#include "core/file_io.h"
#include "core/errex.h"
#include "core/pitch.h"
#include "core/run_context.h"
#include "expand/key_ranges.h"
#include "expand/wave_building.h"
#include "reader/line_reader.h"
#include "reader/number_words.h"

void wave_proc(run_context& m) {
  if (argc != 1) errex(m, 1, "Incorrect number of arguments.");
  check_wave_limits(m, 1);
  add_wave(m, 1);
}

void sample_proc(run_context& m) {
  if (argc < 4) errex(m, 1, "Too few arguments.");
  if (argc > 5) errex(m, 1, "Too many arguments.");
  check_sample_limits(m, 1);
  // The centre is read first because the bounds of low and high depend on it: with a centre of 60,
  // low must lie in 0..60 and high in 60..127.
  int center = int_word(m, arg2, "Center bad number.");
  if (center < 0 || center > 127)
    refuse_range(m, arg2, "Center must be >= 0 and <= 127.", "the range is 0 to 127");
  int low = int_word(m, arg3, "Low bad number.");
  if (low < 0 || low > center)
    refuse_range(m, arg3, "Low must be >= 0 and <= center.", "the range is 0 to the centre note, " + std::to_string(center));
  int high = int_word(m, arg4, "High bad number.");
  if (high < center || high > 127)
    refuse_range(m, arg4, "High must be >= center and <= 127.", "the range is the centre note, " + std::to_string(center) + ", to 127");
  // Without a fifth word, the sample's frequency is that of its centre note.
  double freq = note_frequency(center);
  if (argc == 5) {
    freq = real_word(m, arg5, "Frequency bad number.");
    if (freq < m.o_lowfreq || freq > highest_hz) {
      char range[80];
      std::snprintf(range, sizeof range, "the range is %g (option lowfreq) to 22050 Hz", m.o_lowfreq);
      refuse_range(m, arg5, "Frequency out of range\n", range);
    }
  }
  add_sample(m, 1, center, low, high, freq);
  warn_of_key_range(m, *m.s_cur);
}

void harmonic_proc(run_context& m) {
  if (argc < 3 || argc > 4) errex(m, 1, "Incorrect number of arguments.");
  int number = int_word(m, arg2, "Harmonic bad number.");
  // A sample's harmonics must rise strictly. With s_lastharm at 0, any number from 1 up passes;
  // after 3, a second 3 is refused while 4 passes.
  if (number <= m.s_lastharm)
    errex_refused(m, "Number must > 0 and increasing.",
                  saying(2, m.s_lastharm == 0 ? "is not a harmonic: they are numbered from 1"
                                              : "is not above " + std::to_string(m.s_lastharm) +
                                                    ", the sample's harmonic before"));
  // Stored all the same: the musician may mean it, but the sampler will
  // fold it back below the top of the key range once bent up.
  if (!not_too_high(m, number))
  {
    // This is warned of twice, in the log with the line count and as a diagnostic through warn,
    // and the run goes on.
    io_printf(m.log_fp, "Warning (line %lld):  Harmonic too high, may alias.\n",
              static_cast<long long>(m.linecnt));
    warn(m, 2, 0, "Harmonic too high, may alias.",
         {"harmonic `" + std::string(arg2) + "` is kept, but may fold back to a lower pitch at the top of the sample's key range"});
  }
  double level = real_word(m, arg3, "Level bad number.");
  // Both ends are allowed, so -90 and 0 dB pass.
  if (level < -90 || level > 0)
    refuse_range(m, arg3, "Level must be between -90.0 and 0.0 (dba).", "the range is -90 to 0 dB");
  double phase = 0;
  if (argc == 4) {
    phase = real_word(m, arg4, "Phase bad number.");
    if (phase < 0 || phase >= 1)
      refuse_range(m, arg4, "Phase must be >= 0.0 and < 1.0 .", "the range is 0 up to, not including, 1: a whole cycle");
  }
  add_harmonic(m, 1, number, level, phase);
}
