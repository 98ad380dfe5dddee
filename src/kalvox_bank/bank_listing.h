// The table that "kalvox-bank list" prints: every wave and its samples.
#pragma once

#include <cstdio>

struct bank;

void list_bank(const bank& b, std::FILE* out);
