// The voices the page's renders made, kept as files in a folder of the
// server's own: each render is a process of its own, and an edit that
// leaves a voice as it was takes its points from here instead of making
// them again.
#pragma once

#include <cstdint>
#include <string>

#include "core/run_watch.h"

// For run_watch's recall and remember, with `voices` pointing to the
// folder's path (a std::string). A file that cannot be read or written
// only means that the voice is made anew.
bool recall_voice(void* voices, const std::string& key, voice_points& voice);
void remember_voice(void* voices, const std::string& key, const voice_points& voice);

// The folder cut down to at most `bytes`, the voices used longest ago
// going first.
void forget_old_voices(const std::string& folder, std::uint64_t bytes);
