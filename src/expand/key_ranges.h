// What a musician would want to know about the key range of an explicit
// sample, though it is legal: that it overlaps another sample's of the
// same wave, or reaches outside the voice's range.
#pragma once

struct run_context;
struct sample;

// Warns, on the terminal only, about the key range of s, the sample just
// added to the current wave by the statement being read.
void warn_of_key_range(run_context& m, const sample& s);
