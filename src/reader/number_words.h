// Number words: 0 for a valid number, -1 when out of range, -2 when the word
// is not a number as a whole. The value is stored whatever the result.
#pragma once

int aconvi(const char* word, int* result);
int aconvd(const char* word, double* result);
