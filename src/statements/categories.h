// The sampler's 23 voice categories; a wave's and a sample's entry in the
// bank store the index of their category's code.
#pragma once

constexpr int category_count = 23;
extern const char* const categories[category_count];

// Index of code in the table, or -1 when it is none of the codes.
int chkcat(const char* code);
