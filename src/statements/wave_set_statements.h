// The statements of a wave set. Each checks its words in a fixed order,
// ends the run at the first that fails, and only then appends its record
// through the current pointer of its list.
#pragma once

struct run_context;

void set_proc(run_context& m);      // "set"
void offset_proc(run_context& m);   // "offset" harmonic level [phase]
void filter_proc(run_context& m);   // "filter" type [p1 [p2 [p3 [p4]]]]
void formant_proc(run_context& m);  // "formant" type [p1 [p2 [p3 [p4]]]]
void scale_proc(run_context& m);    // "scale" level|phase|p1|p2|p3|p4
void point_proc(run_context& m);    // "point" value frequency
void gpoint_proc(run_context& m);   // "gpoint" frequency gain
void split_proc(run_context& m);    // "split" notes|list
void note_proc(run_context& m);     // "note" center low high
void condition_proc(run_context& m);  // "condition" operator [operands]
