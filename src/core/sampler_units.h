// The sampler's fixed measures, which every part of kalvox reads a bank
// by: it plays 44,100 points a second, so nothing above half that can
// sound, and a point is a 16-bit word whose largest value is 32767.
#pragma once

constexpr int point_rate = 44100;       // points a second
constexpr int highest_hz = point_rate / 2;  // 22050: half the point rate
constexpr double full_scale = 32767;    // the largest 16-bit point
