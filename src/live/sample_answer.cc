/*
 * Builds the page's answer by hand, one piece of text at a time. JSON text is appended piecewise
 * by the put helpers, while each numeric list goes into answer_data and is named in the JSON only
 * by its [offset, count]. write_samples fills both parts together; framed_answer joins them last,
 * after the data is complete.
 */
#include "live/sample_answer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "kalvox_bank/bank_reader.h"
#include "core/byte_order.h"

namespace {

// The shortest text that reads back as the same double, as JSON.parse
// reads it; JSON has no infinities.
void put(std::string& out, double v) {
  // NaN and infinities become null, which the page's parser accepts.
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  // to_chars without a precision gives the shortest round-tripping form, well under 32 characters.
  char text[32];
  out.append(text, std::to_chars(text, text + sizeof text, v).ptr);
}

void put(std::string& out, long long v) {
  char text[24];
  out.append(text, std::to_chars(text, text + sizeof text, v).ptr);
}

void put_list(std::string& out, std::pair<std::size_t, std::size_t> list) {
  out += '[';
  put(out, static_cast<long long>(list.first));
  out += ',';
  put(out, static_cast<long long>(list.second));
  out += ']';
}

void put_field(std::string& out, const char* name) {
  out += ",\"";
  out += name;
  out += "\":";
}

}  // namespace

// Pads with zeros so every list starts at a multiple of 8, which typed arrays of each element size
// need. For example, three int16 values leave 6 bytes, and the next list starts at 8.
void answer_data::align() {
  while (bytes_.size() % 8 != 0) bytes_ += '\0';
}

std::pair<std::size_t, std::size_t> answer_data::add(const std::vector<std::int16_t>& values) {
  align();
  const std::size_t at = bytes_.size();
  bytes_.resize(at + 2 * values.size());
  // Bytes are written little-endian one by one, whatever the host's order or the string's
  // alignment.
  auto* p = reinterpret_cast<unsigned char*>(&bytes_[at]);
  for (std::size_t i = 0; i < values.size(); ++i)
    put_le16(p + 2 * i, static_cast<std::uint16_t>(values[i]));
  return {at, values.size()};
}

std::pair<std::size_t, std::size_t> answer_data::add(const std::vector<std::int32_t>& values) {
  align();
  const std::size_t at = bytes_.size();
  bytes_.resize(at + 4 * values.size());
  auto* p = reinterpret_cast<unsigned char*>(&bytes_[at]);
  for (std::size_t i = 0; i < values.size(); ++i)
    put_le32(p + 4 * i, static_cast<std::uint32_t>(values[i]));
  return {at, values.size()};
}

std::pair<std::size_t, std::size_t> answer_data::add(const std::vector<float>& values) {
  align();
  const std::size_t at = bytes_.size();
  bytes_.resize(at + 4 * values.size());
  auto* p = reinterpret_cast<unsigned char*>(&bytes_[at]);
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::uint32_t bits;
    // memcpy takes the float's bits without breaking aliasing rules.
    std::memcpy(&bits, &values[i], sizeof bits);
    put_le32(p + 4 * i, bits);
  }
  return {at, values.size()};
}

std::string framed_answer(const std::string& json, const answer_data& data) {
  std::string out(4, '\0');
  // For example, JSON of 13 bytes gives 4 + 13 = 17, padded to 24, so the data starts at byte 24
  // and its offsets stay aligned.
  put_le32(reinterpret_cast<unsigned char*>(&out[0]), static_cast<std::uint32_t>(json.size()));
  out += json;
  while (out.size() % 8 != 0) out += '\0';
  out += data.bytes();
  return out;
}

void write_samples(std::string& out, answer_data& data, const bank& b,
                   const std::vector<sample_levels>& levels) {
  out += '[';
  for (std::size_t i = 0; i < b.samples.size(); ++i) {
    const bank_sample& s = b.samples[i];
    // The comma goes before every sample but the first.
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
    // A sample beyond the end of levels gets harmonics null.
    if (i < levels.size()) {
      out += "{\"numbers\":";
      put_list(out, data.add(std::vector<std::int32_t>(levels[i].numbers.begin(), levels[i].numbers.end())));
      put_field(out, "levels");
      put_list(out, data.add(std::vector<float>(levels[i].levels.begin(), levels[i].levels.end())));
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
      put_list(out, data.add(read_points(b, s)));
    }
    out += '}';
  }
  out += ']';
}
