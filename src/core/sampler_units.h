// The sampler's fixed measures, which every part of kalvox reads a bank
// by: it plays 44,100 points a second, so nothing above half that can
// sound, and a point is a 16-bit word whose largest value is 32767.
#pragma once

constexpr int point_rate = 44100;       // points a second
constexpr int highest_hz = point_rate / 2;  // 22050: half the point rate
constexpr double full_scale = 32767;    // the largest 16-bit point

// The lowest frequency a sample may have (option lowfreq goes no lower),
// and so the longest stored cycle: the whole points of its period and the
// one the geometry adds before its fine tune.
constexpr double lowest_hz = 0.01;
constexpr int longest_cycle = static_cast<int>(point_rate / lowest_hz) + 1;  // 4,410,001
static_assert(longest_cycle == 4410001, "the longest cycle a bank may hold");
