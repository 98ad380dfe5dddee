/*
 * Writes the run's settings and its parsed description to the log file as text. dump_m prints
 * fields of run_context one per line. wave_set_list_dump and wave_list_dump walk the two linked
 * lists hung off the context and call a dump for each node's own lists, which walk theirs in turn,
 * so a line's indentation shows its depth. An empty list prints nothing.
 */
#include "listings/debug_dumps.h"

#include <cstdio>

#include "core/file_io.h"
#include "core/run_context.h"

// One field a line, the names padded so the equals signs line up; the 64-bit counts go through
// long long so that %lld matches on every platform.
void dump_m(const run_context& m) {
  out_file* f = m.log_fp;
  io_printf(f, "\n\ndump_m\n\n");
  io_printf(f, "linecnt    = %lld\n", static_cast<long long>(m.linecnt));
  io_printf(f, "f_waves    = %d\n", m.f_waves);
  io_printf(f, "f_samples  = %d\n", m.f_samples);
  io_printf(f, "f_size     = %lld\n", static_cast<long long>(m.f_size));
  io_printf(f, "v_cat      = %s\n", m.v_cat);
  // %s reads up to a NUL here, unlike the %2.2s and %-8.8s of the wave and sample lines, which
  // stop at two and eight characters.
  io_printf(f, "v_name     = %s\n", m.v_name);
  io_printf(f, "v_bend     = %d\n", m.v_bend);
  io_printf(f, "v_low      = %d\n", m.v_low);
  io_printf(f, "v_high     = %d\n", m.v_high);
  io_printf(f, "v_norm     = %d\n", m.v_norm);
  io_printf(f, "o_lowfreq  = %g\n", m.o_lowfreq);
  io_printf(f, "o_debug    = %d\n", m.o_debug);
  io_printf(f, "o_logws    = %d\n", m.o_logws);
  io_printf(f, "o_mkplot   = %d\n", m.o_mkplot);
  io_printf(f, "o_plotfreq = %d\n", m.o_plotfreq);
  io_printf(f, "o_plotpause= %d\n", m.o_plotpause);
  io_printf(f, "d_malloc   = %d\n", m.d_malloc);
  io_printf(f, "d_free     = %d\n", m.d_free);
  io_printf(f, "o_mindba   = %g\n", m.o_mindba);
}

void wave_set_list_dump(const run_context& m) {
  io_printf(m.log_fp, "\n\nwave_set_list_dump\n\n");
  // Nothing marks where one set ends: the dump follows the description.
  for (const wave_set* ws = m.ws_list; ws != nullptr; ws = ws->next) {
    offset_list_dump(m, ws->offsets);
    filter_list_dump(m, ws->filters);
    formant_list_dump(m, ws->formants);
    wave_split_list_dump(m, ws->splits);
  }
}

void offset_list_dump(const run_context& m, const offset* first) {
  for (const offset* o = first; o != nullptr; o = o->next) {
    // A precision on an integer zero-pads it, so harmonic 7 prints as 0007, left-justified.
    io_printf(m.log_fp, "  Offset:  harmonic %-4.4d level %-4.8g phase %-4.8g\n", o->harmonic,
                 o->level, o->phase);
    // The offset's level and phase scale lists follow its line, each labelled so the two can be
    // told apart.
    scale_list_dump(m, o->level_sc, "level");
    scale_list_dump(m, o->phase_sc, "phase");
  }
}

void filter_list_dump(const run_context& m, const filter* first) {
  for (const filter* f = first; f != nullptr; f = f->next) {
    io_printf(m.log_fp, "  Filter:  type %1.1d p1 %-4.8g p2 %-4.8g p3 %-4.8g p4 %-4.8g\n",
                 f->type, f->p1, f->p2, f->p3, f->p4);
    scale_list_dump(m, f->p1_sc, "p1");
    scale_list_dump(m, f->p2_sc, "p2");
    scale_list_dump(m, f->p3_sc, "p3");
    scale_list_dump(m, f->p4_sc, "p4");
    // The filter's graph points come after its four scale lists; their lines have no indentation
    // of their own.
    gp_list_dump(m, f->gpoints);
  }
}

// label names the parameter these scale points belong to.
void scale_list_dump(const run_context& m, const scale_point* first, const char* label) {
  for (const scale_point* p = first; p != nullptr; p = p->next)
    io_printf(m.log_fp, "    Scale:  %s value %-4.8g frequency %-4.8g\n", label, p->value,
                 p->freq);
}

void gp_list_dump(const run_context& m, const graph_point* first) {
  for (const graph_point* p = first; p != nullptr; p = p->next)
    io_printf(m.log_fp, "Graph point:  frequency %-5.8g  gain %-4.8g\n", p->freq, p->gain);
}

void formant_list_dump(const run_context& m, const formant* first) {
  for (const formant* f = first; f != nullptr; f = f->next) {
    io_printf(m.log_fp, "  Formant:  type %1.1d p1 %-4.8g p2 %-4.8g p3 %-4.8g p4 %-4.8g\n",
                 f->type, f->p1, f->p2, f->p3, f->p4);
    gp_list_dump(m, f->gpoints);
  }
}

void wave_split_list_dump(const run_context& m, const wave_split* first) {
  for (const wave_split* sp = first; sp != nullptr; sp = sp->next) {
    io_printf(m.log_fp, "  Wave Split  notes %d\n", sp->notes);
    wave_split_note_list_dump(m, sp->note_list);
    wave_split_condition_list_dump(m, sp->cond_list);
  }
}

void wave_split_note_list_dump(const run_context& m, const split_note* first) {
  // center is zero-padded to three digits, so 60 prints as 060; low and high are also
  // left-justified.
  for (const split_note* n = first; n != nullptr; n = n->next)
    io_printf(m.log_fp, "    center %3.3d low %-3.3d high %-3.3d \n", n->center, n->low,
                 n->high);
}

void wave_split_condition_list_dump(const run_context& m, const split_condition* first) {
  for (const split_condition* c = first; c != nullptr; c = c->next)
    io_printf(m.log_fp,
                 "    relation %1.1d harmonic %-4.4d frequency %-4.8g divisor %-2.2d remainder "
                 "%-2.2d\n",
                 c->relation, c->harmonic, c->freq, c->divisor, c->remainder);
}

void wave_list_dump(const run_context& m) {
  io_printf(m.log_fp, "\n\nwave_list_dump\n\n");
  for (const wave* w = m.w_list; w != nullptr; w = w->next) {
    // With a precision, printf reads at most 2 characters of the category and 8 of the name, so
    // neither needs a NUL within those widths; a shorter name is padded to 8.
    io_printf(m.log_fp, "Wave Number %4.4d  Category %2.2s  Name %-8.8s  Layers %3.3d\n",
                 w->number, w->cat, w->name, w->layers);
    sample_list_dump(m, w->samples);
  }
}

void sample_list_dump(const run_context& m, const sample* first) {
  for (const sample* s = first; s != nullptr; s = s->next) {
    // The peak value goes on a second line, so each sample takes two lines before its harmonics.
    io_printf(m.log_fp,
                 "  Sample No %4.4d Cat %2.2s Name %-8.8s Freq %4.8g Ctr %3.3d Low %3.3d High "
                 "%3.3d\n   Max Abs. Value %4.8g\n",
                 s->number, s->cat, s->name, s->freq, s->center, s->low, s->high, s->maxabs);
    harmonic_list_dump(m, s->harmonics);
  }
}

void harmonic_list_dump(const run_context& m, const harmonic* first) {
  // Six significant digits, right-aligned in ten columns.
  for (const harmonic* h = first; h != nullptr; h = h->next)
    io_printf(m.log_fp, "    Harmonic Number %4.4d  Level %10.6g  Phase %10.6g\n", h->number,
                 h->level, h->phase);
}
