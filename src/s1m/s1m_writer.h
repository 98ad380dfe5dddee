// The .s1m bank: a 69,766-byte header taken from a template and patched with
// the wave, layer and sample entries, then the 16-bit sample data, then
// zeros to a multiple of 128 bytes.
#pragma once

#include <cstdint>

#include "core/sampler_units.h"
#include "s1m/s1m_layout.h"

struct run_context;
struct wave;
struct sample;

extern unsigned char hdr[s1m_header_size];
extern int w_offset;

void init_s1m_header(run_context& m, const char* template_path);
void write_s1m_header(run_context& m);
void add_s1m_wave(run_context& m, const wave& w);
void add_s1m_sample(run_context& m, const sample& s);
void write_s1m_sample(run_context& m, const sample& s, const double* data,
                      unsigned char* scratch);
void add_s1m_layer(run_context& m, const sample& s);

// The 16-bit number stored for a normalised point: -1..1 becomes
// -full_scale..full_scale, rounded half away from zero.
long point_value(double normalised);
void write_s1m_end(run_context& m);

// Back to the start of the bank, for the final header.
void rewind_s1m(run_context& m);

// Stores the low n bytes of value (n = 2, 3 or 4) most significant first.
void cp_rev_bytes(run_context& m, std::uint32_t value, unsigned char* dest, int n);
