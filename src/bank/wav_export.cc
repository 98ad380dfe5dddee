/*
 * Writes each sample as its own WAV file through libsndfile: make_loop gives the points, the
 * sampler instrument is set on the open file, then all points are written at once. The first file
 * that cannot be created or written throws, and later samples are not written.
 */
#include "bank/wav_export.h"

#include <sndfile.h>

#include <cmath>
#include <cstring>

#include "bank/bank_reader.h"
#include "bank/cycle_loop.h"

void write_wavs(const bank& b, const std::string& folder) {
  for (const bank_sample& s : b.samples) {
    const std::string path = folder + "/" + s.name + ".wav";
    cycle_loop loop = make_loop(s);
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) throw bank_error("cannot create " + path);

    SF_INSTRUMENT instrument;
    std::memset(&instrument, 0, sizeof instrument);
    instrument.gain = 1;
    instrument.basenote = static_cast<char>(s.center);
    // The loop as it stands plays this many cents above the centre note.
    instrument.detune = static_cast<char>(std::lround(loop.sharp_cents));
    instrument.velocity_lo = 1;
    instrument.velocity_hi = 127;
    instrument.key_lo = static_cast<char>(s.low);
    instrument.key_hi = static_cast<char>(s.high);
    instrument.loop_count = 1;
    instrument.loops[0].mode = SF_LOOP_FORWARD;
    instrument.loops[0].start = 0;
    // The loop covers every point: with 40 points it runs from 0 to 40.
    instrument.loops[0].end = static_cast<unsigned>(loop.points.size());
    instrument.loops[0].count = 0;
    bool ok = sf_command(f, SFC_SET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE;
    const sf_count_t n = static_cast<sf_count_t>(loop.points.size());
    // Each step runs even after an earlier one failed, so the file is closed before any throw.
    ok = sf_write_short(f, loop.points.data(), n) == n && ok;
    ok = sf_close(f) == 0 && ok;
    if (!ok) throw bank_error("cannot write " + path);
  }
}
