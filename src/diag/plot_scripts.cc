/*
 * Writes a gnuplot script named after the wave that draws each sample's harmonics as one line in
 * 3D. Position follows frequency or octave, depth follows the sample's place in the list, and
 * height follows level relative to the normalisation peak. The splot command names one inline data
 * set per sample, and the data that follow supply them in the same order, each ended by "e".
 */
#include "diag/plot_scripts.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/errex.h"
#include "core/run_context.h"
#include "diag/normalisation_level.h"

void plotwave(run_context& m, const wave& w, double voice_max) {
  int samples = 0;
  for (const sample* s = w.samples; s != nullptr; s = s->next) ++samples;
  // The frequency axis runs to 25000 Hz; the octave axis runs to 11, which is 32768 Hz.
  const int x_range = m.o_plotfreq ? 25000 : 11;
  // A depth axis of one sample would have no extent to draw it in.
  const int y_range = samples == 1 ? 2 : samples;

  const std::string name = std::string(w.name) + ".plt";
  std::FILE* f = std::fopen(name.c_str(), "w");
  // errex ends the process, so f is never used while null.
  if (f == nullptr) errex(m, 0, "Cannot open plot file.");

  std::fputs(m.o_plotfreq ? "set xlabel 'Frequency'\n" : "set xlabel 'Octave'\n", f);
  std::fputs("set ylabel 'Sample'\n", f);
  std::fputs("set zlabel 'Level'\n", f);
  std::fputs("set ticslevel 0\n", f);
  std::fputs("set border 4095\n", f);
  std::fputs("set grid xtics ytics ztics\n", f);
  std::fputs("set view 50, 10, 1, 1\n", f);
  if (m.o_plotfreq)
    std::fprintf(f, "set title 'Samples / Frequencies / Levels - %s'\n", w.name);
  else
    std::fprintf(f, "set title 'Samples / Octaves / Levels - %s'\n", w.name);
  std::fprintf(f, "splot[0:%d][1:%d][-100:0]\\\n", x_range, y_range);
  for (int k = 1; k < samples; ++k) std::fputs("'-' notitle with linespoints,\\\n", f);
  std::fputs("'-' notitle with linespoints\n", f);

  // One inline data set per sample, in the order of the clauses above.
  int k = 0;
  for (const sample* s = w.samples; s != nullptr; s = s->next) {
    ++k;
    double shift = normalisation_level(m, *s, voice_max);
    for (const harmonic* h = s->harmonics; h != nullptr; h = h->next) {
      // Octave 0 at 16 Hz, 11 at 32768 Hz.
      double x = m.o_plotfreq ? h->number * s->freq
                              : std::log(h->number * s->freq) / std::log(2.0) - 4;
      // For example, harmonic 2 of a 440 Hz sample lies at log2(880) - 4, about 5.78 octaves.
      // Subtracting the shift places levels against the normalisation peak inside the -100..0
      // range.
      std::fprintf(f, "%g %d %g\n", x, k, h->level - shift);
    }
    std::fputs("e\n", f);
  }
  if (m.o_plotpause) std::fputs("pause -1 \"hit return to exit\"\n", f);
  std::fclose(f);
}
