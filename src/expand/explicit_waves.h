// Waves spelled out harmonic by harmonic: "wave", "sample", "harmonic".
#pragma once

struct run_context;

void wave_proc(run_context& m);
void sample_proc(run_context& m);
void harmonic_proc(run_context& m);
