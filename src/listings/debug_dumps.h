// Option debug: every value a voice's description set and every number
// that went into its samples, written to the log after the voice. The
// dumps read the records and change nothing.
#pragma once

struct run_context;
struct offset;
struct filter;
struct scale_point;
struct graph_point;
struct formant;
struct wave_split;
struct split_note;
struct split_condition;
struct sample;
struct harmonic;

void dump_m(const run_context& m);

void wave_set_list_dump(const run_context& m);
void offset_list_dump(const run_context& m, const offset* first);
void filter_list_dump(const run_context& m, const filter* first);
void scale_list_dump(const run_context& m, const scale_point* first, const char* label);
void gp_list_dump(const run_context& m, const graph_point* first);
void formant_list_dump(const run_context& m, const formant* first);
void wave_split_list_dump(const run_context& m, const wave_split* first);
void wave_split_note_list_dump(const run_context& m, const split_note* first);
void wave_split_condition_list_dump(const run_context& m, const split_condition* first);

void wave_list_dump(const run_context& m);
void sample_list_dump(const run_context& m, const sample* first);
void harmonic_list_dump(const run_context& m, const harmonic* first);
