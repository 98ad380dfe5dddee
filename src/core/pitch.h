// Equal temperament: twelve equal steps to the octave, note 69 at 440 Hz.
#pragma once

// The frequency ratio of k semitones: 2 to the power of the double nearest
// 1/12, raised to k.
double semitones(int k);

// Frequency of a note 0..127 in Hz.
double note_frequency(int note);
