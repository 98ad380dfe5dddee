#pragma once

struct sample;

// One cycle (and two points more) of the sum of the sample's harmonics at
// 44100 points per second; maxabs receives the largest absolute point.
void gen_sample(const sample& s, double* data, double* maxabs);
