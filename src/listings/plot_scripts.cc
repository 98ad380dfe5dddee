#include "listings/plot_scripts.h"

#include <cmath>
#include <cstdio>

#include "core/errex.h"
#include "core/file_io.h"
#include "core/file_names.h"
#include "core/run_context.h"
#include "core/temporaries.h"
#include "listings/normalisation_level.h"

void plotwave(run_context& m, const wave& w, double voice_max) {
  int samples = 0;
  for (const sample* s = w.samples; s != nullptr; s = s->next) ++samples;
  const int x_range = m.o_plotfreq ? 25000 : 11;
  // A depth axis of one sample would have no extent to draw it in.
  const int y_range = samples == 1 ? 2 : samples;

  char name[16];
  std::snprintf(name, sizeof name, "%s.plt", w.name);
  const char* const cannot_open = "Cannot open plot file.";
  // The script is named after its wave, and so after the first five
  // characters of the voice's name: they may not lead out of the folder.
  if (!stays_in_folder(w.name)) {
    m.refused.advice = "a plot script is named after its wave, so the voice's name must not "
                       "put a `/` in its first five characters";
    errex_wave(m, w.name, "Cannot open plot file: the wave's name leads out of the folder.");
  }
  // The script replaces a file of that name once the bank is complete:
  // never the description or the template themselves.
  if (!replaceable(name, m.in_fp, m.template_path)) errex_wave(m, w.name, cannot_open);
  static out_file script;
  if (!create_temporary(script, name, w.name)) errex_wave(m, w.name, cannot_open);
  out_file* f = &script;

  io_printf(f, "%s", m.o_plotfreq ? "set xlabel 'Frequency'\n" : "set xlabel 'Octave'\n");
  io_printf(f, "set ylabel 'Sample'\n");
  io_printf(f, "set zlabel 'Level'\n");
  io_printf(f, "set ticslevel 0\n");
  io_printf(f, "set border 4095\n");
  io_printf(f, "set grid xtics ytics ztics\n");
  io_printf(f, "set view 50, 10, 1, 1\n");
  if (m.o_plotfreq)
    io_printf(f, "set title 'Samples / Frequencies / Levels - %s'\n", w.name);
  else
    io_printf(f, "set title 'Samples / Octaves / Levels - %s'\n", w.name);
  io_printf(f, "splot[0:%d][1:%d][-100:0]\\\n", x_range, y_range);
  for (int k = 1; k < samples; ++k) io_printf(f, "'-' notitle with linespoints,\\\n");
  io_printf(f, "'-' notitle with linespoints\n");

  // One inline data set per sample, in the order of the clauses above.
  int k = 0;
  for (const sample* s = w.samples; s != nullptr; s = s->next) {
    ++k;
    double shift = normalisation_level(m, *s, voice_max);
    for (const harmonic* h = s->harmonics; h != nullptr; h = h->next) {
      // Octave 0 at 16 Hz, 11 at 32768 Hz.
      double x = m.o_plotfreq ? h->number * s->freq
                              : std::log(h->number * s->freq) / std::log(2.0) - 4;
      io_printf(f, "%g %d %g\n", x, k, h->level - shift);
    }
    io_printf(f, "e\n");
  }
  if (m.o_plotpause) io_printf(f, "pause -1 \"hit return to exit\"\n");
  // A script cut short by a full disk is no script: the run says so.
  if (!finish_temporary(script, name, w.name)) errex_wave(m, w.name, cannot_open);
}
