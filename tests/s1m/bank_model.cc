// The model of the bank a description of explicit waves must make, worked
// out from the format's literal offsets, independently of the writer.
#include "s1m/bank_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "support/run_kalvox.h"

namespace kalvox_test {

namespace {

std::string number_word(double v) {
  char buf[40];
  // 17 significant digits let a double be read back as the same value, so the run sees exactly the
  // frequencies and levels the model uses.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Halves round away from zero: 2.5 → 3, -2.5 → -3.
double round_half_away(double x) { return x > 0 ? std::floor(x + 0.5) : x < 0 ? std::ceil(x - 0.5) : 0; }

// Sums each harmonic as a sine at harmonic number × fundamental, advancing 2πf/44100 per point.
// The amplitude is 10^(level/20) and the offset 2π × phase. All g.length points are computed,
// including the two after the cycle.
std::vector<double> synthesise(const m_sample& s, const geometry& g) {
  std::vector<double> x(g.length, 0.0);
  double step = g.freq / 44100 * 6.283185307179586;
  for (unsigned i = 0; i < g.length; ++i)
    for (const m_harmonic& h : s.harmonics)
      x[i] += std::pow(10.0, h.level / 20) *
              std::sin(i * step * h.number + (h.phase + h.phase) * 3.141592653589793);
  return x;
}

// The largest magnitude; 0 for an empty or silent sample.
double peak(const std::vector<double>& x) {
  double m = 0;
  for (double v : x) m = std::max(m, std::fabs(v));
  return m;
}

const char hex_digits[] = "0123456789abcdef";

// Writes the low n bytes of v big-endian: put(b, at, 0x012345, 3) gives 01 23 45.
void put(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * (n - 1 - i)));
}

void put_name(std::vector<unsigned char>& b, std::size_t at, const std::string& name) {
  // At most 8 characters: longer names are cut, shorter ones padded with spaces.
  for (std::size_t i = 0; i < 8; ++i) b[at + i] = i < name.size() ? name[i] : ' ';
}

}  // namespace

m_sample tone(int center, double freq, std::vector<m_harmonic> h) {
  return m_sample{center, center, center, freq, h};
}

std::string describe(const std::vector<m_voice>& voices, const std::string& options) {
  std::string d = "file bank\n" + options;
  for (const m_voice& v : voices) {
    d += "voice " + v.name + " " + v.cat;
    // A normalisation word is written with the three numbers that precede it. With no word, the
    // voice line stays short and each sample is normalised on its own.
    if (!v.norm.empty()) d += " 0 0 127 " + v.norm;
    d += "\n";
    for (const auto& wave : v.waves) {
      d += "wave\n";
      for (const m_sample& s : wave) {
        d += "sample " + std::to_string(s.center) + " " + std::to_string(s.low) + " " +
             std::to_string(s.high);
        // A frequency of 0 or less is left out, so the centre note sets the pitch.
        if (s.freq > 0) d += " " + number_word(s.freq);
        d += "\n";
        for (const m_harmonic& h : s.harmonics)
          d += "harmonic " + std::to_string(h.number) + " " + number_word(h.level) + " " +
               number_word(h.phase) + "\n";
      }
    }
  }
  return d;
}

geometry geometry_of(const m_sample& s) {
  geometry g;
  // One equal-tempered semitone, 2^(1/12). The pitch is 440 Hz times that ratio per semitone from
  // note 69.
  const double r = std::pow(2.0, 0.08333333333333333);
  g.freq = s.freq > 0 ? s.freq : std::pow(r, static_cast<double>(s.center - 69)) * 440.0;
  double p = 44100.0 / g.freq;
  double whole = std::floor(p);
  g.cycle_len = static_cast<unsigned>(whole) + 1;
  g.tune = 64 - static_cast<unsigned>(round_half_away((p - whole) * 64));
  // A fraction that rounds to 64 sixty-fourths means the cycle fits one point sooner. Tune 0 and
  // one point less hold the same pitch.
  if (g.tune == 64) {
    g.tune = 0;
    g.cycle_len -= 1;
  }
  g.length = g.cycle_len + 2;
  return g;
}

expected_bank expect_bank(const std::vector<m_voice>& voices,
                          const std::vector<unsigned char>& tmpl) {
  expected_bank e;
  // The template is padded with zeros or cut to the header size. Every byte not set below keeps
  // the template's value.
  e.header = tmpl;
  e.header.resize(header_size, 0);
  std::uint32_t w_offset = 0;
  for (const m_voice& v : voices) {
    std::vector<std::vector<double>> raw;
    std::vector<geometry> geo;
    double voice_max = 0;
    // Every sample of the voice is synthesised first, because "voice" normalisation needs the
    // voice's largest peak before any point is scaled.
    for (const auto& wave : v.waves)
      for (const m_sample& s : wave) {
        geo.push_back(geometry_of(s));
        raw.push_back(synthesise(s, geo.back()));
        voice_max = std::max(voice_max, peak(raw.back()));
      }
    std::size_t k = 0;
    for (std::size_t wi = 0; wi < v.waves.size(); ++wi) {
      const auto& wave = v.waves[wi];
      int wave_no = ++e.waves;
      std::string wave_name = v.name.substr(0, 5) + std::to_string(wi + 1);
      // w_offset runs on across voices, so each wave's slot holds its offset in the shared area.
      put(e.header, 130 + 4 * wave_no, w_offset, 4);
      std::size_t at = 4230 + w_offset;
      put_name(e.header, at, wave_name);
      e.header[at + 8] = 0;
      e.header[at + 9] = static_cast<unsigned char>(wave.size());
      e.header[at + 10] = 0;
      e.header[at + 11] = static_cast<unsigned char>(v.cat_index);
      w_offset += 12;
      for (const m_sample& s : wave) {
        const geometry& g = geo[k];
        const std::vector<double>& x = raw[k];
        ++k;
        int n = ++e.samples;
        std::size_t entry = 34920 + 30 * n;
        put_name(e.header, entry,
                 wave_name + hex_digits[s.center / 16] + hex_digits[s.center % 16]);
        unsigned char fixed[] = {static_cast<unsigned char>(v.cat_index), 0, 252, 0, 0,
                                 static_cast<unsigned char>(g.tune), 0, 0, 0, 0};
        for (int i = 0; i < 10; ++i) e.header[entry + 8 + i] = fixed[i];
        put(e.header, entry + 18, g.cycle_len, 3);
        e.header[entry + 21] = static_cast<unsigned char>(s.center);
        put(e.header, entry + 22, 0, 3);
        put(e.header, entry + 25, g.length - g.cycle_len, 3);
        put(e.header, entry + 28, n - 1, 2);
        // Size slot n is at 65666 + 4n, so sample 1 is at 65670.
        put(e.header, 65666 + 4 * n, 2 * g.length, 4);
        std::size_t layer = 4230 + w_offset;
        // The zero-based index is split: its bits above 8 go into the low bits of 0x40, the rest
        // into the next byte.
        unsigned char layer_bytes[18] = {static_cast<unsigned char>(0x40 | ((n - 1) >> 8)),
                                         static_cast<unsigned char>((n - 1) & 0xff), 0, 0,
                                         static_cast<unsigned char>(s.low),
                                         static_cast<unsigned char>(s.high), 1, 127, 64, 64, 64,
                                         32, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < 18; ++i) e.header[layer + i] = layer_bytes[i];
        w_offset += 18;
        double divisor = v.norm == "voice" ? voice_max : peak(x);
        std::vector<int> pts;
        // Points are rounded half away from zero after scaling the peak to 32767.
        for (double value : x) pts.push_back(static_cast<int>(round_half_away(value / divisor * 32767)));
        e.points.push_back(pts);
        e.data_bytes += 2 * g.length;
      }
    }
  }
  // The area size is written last, once the total length of the wave and layer entries is known.
  put(e.header, 130, w_offset, 2);
  return e;
}

// Returns an empty string when the bank matches. Otherwise it lists the first 12 differences, then
// how many more there were.
std::string compare_bank(const std::vector<unsigned char>& bank, const expected_bank& e) {
  std::string diffs;
  int count = 0;
  auto note = [&](const std::string& s) {
    if (count++ < 12) diffs += s + "\n";
  };
  std::size_t data_end = header_size + static_cast<std::size_t>(e.data_bytes);
  std::size_t file_size = (data_end + 127) / 128 * 128;
  if (bank.size() != file_size)
    note("size " + std::to_string(bank.size()) + ", expected " + std::to_string(file_size));
  // A bank too short to hold all data is reported by size alone.
  if (bank.size() < data_end) return diffs;
  for (std::size_t i = 0; i < header_size; ++i)
    if (bank[i] != e.header[i])
      note("header byte " + std::to_string(i) + " is " + std::to_string(bank[i]) + ", expected " +
           std::to_string(e.header[i]));
  std::size_t at = header_size;
  for (std::size_t s = 0; s < e.points.size(); ++s)
    for (std::size_t i = 0; i < e.points[s].size(); ++i, at += 2) {
      int got = sample_point(bank, at);
      // A point may be off by 1 for rounding. -32768 is always reported, because the model never
      // goes below -32767.
      if (std::abs(got - e.points[s][i]) > 1 || got == -32768)
        note("sample " + std::to_string(s + 1) + " point " + std::to_string(i) + " is " +
             std::to_string(got) + ", expected " + std::to_string(e.points[s][i]));
    }
  for (std::size_t i = data_end; i < bank.size(); ++i)
    if (bank[i] != 0) note("fill byte " + std::to_string(i) + " is not zero");
  if (count > 12) diffs += "... " + std::to_string(count - 12) + " more\n";
  return diffs;
}

}  // namespace kalvox_test
