#include "live/sample_answer.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "bank/bank_reader.h"

namespace {

// The shortest text that reads back as the same double, as JSON.parse
// reads it; JSON has no infinities.
void put(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char text[32];
  out.append(text, std::to_chars(text, text + sizeof text, v).ptr);
}

void put(std::string& out, long long v) {
  char text[24];
  out.append(text, std::to_chars(text, text + sizeof text, v).ptr);
}

template <typename T>
void put_list(std::string& out, const std::vector<T>& values) {
  out += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    if constexpr (std::is_floating_point_v<T>)
      put(out, static_cast<double>(values[i]));
    else
      put(out, static_cast<long long>(values[i]));
  }
  out += ']';
}

void put_field(std::string& out, const char* name) {
  out += ",\"";
  out += name;
  out += "\":";
}

}  // namespace

void write_samples(std::string& out, const bank& b, const std::vector<sample_levels>& levels) {
  out += '[';
  for (std::size_t i = 0; i < b.samples.size(); ++i) {
    const bank_sample& s = b.samples[i];
    if (i > 0) out += ',';
    // The name is the bank's bytes: escaped, and anything not UTF-8 shown
    // as a replacement character.
    out += "{\"name\":" + nlohmann::json(s.name).dump(-1, ' ', false,
                                                      nlohmann::json::error_handler_t::replace);
    put_field(out, "center");
    put(out, static_cast<long long>(s.center));
    put_field(out, "low");
    put(out, static_cast<long long>(s.low));
    put_field(out, "high");
    put(out, static_cast<long long>(s.high));
    put_field(out, "frequency");
    put(out, s.frequency());
    put_field(out, "period");
    put(out, s.period());
    put_field(out, "harmonics");
    if (i < levels.size()) {
      out += "{\"numbers\":";
      put_list(out, levels[i].numbers);
      put_field(out, "levels");
      put_list(out, levels[i].levels);
      put_field(out, "threshold");
      put(out, levels[i].threshold);
      out += '}';
    } else {
      out += "null";
    }
    // A cycle of a fraction of a hertz has millions of points: more than a
    // page can draw or a browser hold for every sample at once.
    if (s.points() <= largest_cycle_shown) {
      put_field(out, "points");
      put_list(out, read_points(b, s));
    }
    out += '}';
  }
  out += ']';
}
