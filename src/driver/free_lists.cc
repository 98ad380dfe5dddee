/*
 * Frees a voice's wave-set tree and its waves, with every record they own, counting each release
 * in d_free. release_chain walks a list iteratively and, before deleting each record, calls a
 * per-type function for what that record owns. Those functions repeat the same walk for the inner
 * lists, so ownership nests without recursion along any one list.
 */
#include "driver/free_lists.h"

#include "core/run_context.h"

namespace {

// Lists are walked, not recursed: a sample may own thousands of harmonics.
template <class T, class Owned>
void release_chain(T* first, int& counter, Owned release_owned) {
  while (first != nullptr) {
    // next is read before the record is deleted.
    T* next = first->next;
    release_owned(first, counter);
    delete first;
    counter += 1;
    first = next;
  }
}

template <class T>
void nothing_owned(T*, int&) {}

void owned_by_offset(offset* r, int& c) {
  release_chain(r->level_sc, c, nothing_owned<scale_point>);
  release_chain(r->phase_sc, c, nothing_owned<scale_point>);
}

void owned_by_filter(filter* r, int& c) {
  release_chain(r->p1_sc, c, nothing_owned<scale_point>);
  release_chain(r->p2_sc, c, nothing_owned<scale_point>);
  release_chain(r->p3_sc, c, nothing_owned<scale_point>);
  release_chain(r->p4_sc, c, nothing_owned<scale_point>);
  release_chain(r->gpoints, c, nothing_owned<graph_point>);
}

void owned_by_formant(formant* r, int& c) {
  release_chain(r->gpoints, c, nothing_owned<graph_point>);
}

void owned_by_split(wave_split* r, int& c) {
  release_chain(r->note_list, c, nothing_owned<split_note>);
  release_chain(r->cond_list, c, nothing_owned<split_condition>);
}

void owned_by_wave_set(wave_set* r, int& c) {
  release_chain(r->offsets, c, owned_by_offset);
  release_chain(r->filters, c, owned_by_filter);
  release_chain(r->formants, c, owned_by_formant);
  release_chain(r->splits, c, owned_by_split);
}

void owned_by_sample(sample* r, int& c) {
  release_chain(r->harmonics, c, nothing_owned<harmonic>);
  delete[] r->data;
  // The data array counts as one more release, even when it is null.
  c += 1;
}

void owned_by_wave(wave* r, int& c) { release_chain(r->samples, c, owned_by_sample); }

}  // namespace

void free_lists(run_context& m) {
  release_chain(m.ws_list, m.d_free, owned_by_wave_set);
  m.ws_list = nullptr;
  release_chain(m.w_list, m.d_free, owned_by_wave);
  m.w_list = nullptr;
  // w_cur pointed into the freed list, so it is cleared along with the heads.
  m.w_cur = nullptr;
}
