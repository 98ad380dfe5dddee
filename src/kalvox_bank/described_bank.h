// A bank made back into the description that makes it again, run through
// kalvox with the template the bank was made with: its voices, found from
// the waves' names; each voice normalised as its samples' peaks show; every
// sample with its centre, its key range and, where it is not the centre
// note's, the frequency its stored cycle was made at; and every harmonic
// the fit of its stored points finds, as explicit wave, sample and
// harmonic statements. Where the bank holds what no description makes,
// the description says so in a comment, and the loss is listed.
#pragma once

#include <string>

#include "kalvox_bank/description_lines.h"

struct bank;

// name: the bank's file name, without its folder.
description describe_bank(const bank& b, const std::string& name);
