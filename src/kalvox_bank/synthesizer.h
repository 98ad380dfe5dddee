// The SoundFont synthesizer that renders a bank so it can be heard:
// libfluidsynth, opened the first time a render needs it rather than
// linked, since it and the libraries it brings would slow the start of
// every other command.
#pragma once

#include <fluidsynth.h>

// libfluidsynth's functions that a render calls.
struct synthesizer_calls {
  decltype(&new_fluid_settings) new_settings;
  decltype(&delete_fluid_settings) delete_settings;
  decltype(&fluid_settings_setnum) setnum;
  decltype(&fluid_settings_setint) setint;
  decltype(&new_fluid_synth) new_synth;
  decltype(&delete_fluid_synth) delete_synth;
  decltype(&fluid_synth_sfload) sfload;
  decltype(&fluid_synth_write_s16) write_s16;
  decltype(&fluid_synth_program_select) program_select;
  decltype(&fluid_synth_noteon) noteon;
  decltype(&fluid_synth_noteoff) noteoff;
};

// Opens libfluidsynth once, on any thread; throws bank_error when it
// cannot be opened or lacks a function.
const synthesizer_calls& synthesizer();
