#pragma once

struct run_context;

// "voice" name category [bend [low high [normalisation]]]
void voice_proc(run_context& m);
