// How normalised points become the bank's 16-bit words.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/file_io.h"
#include "core/run_context.h"
#include "core/wave_records.h"
#include "s1m/s1m_writer.h"

namespace sample_data_test {

std::vector<unsigned char> written_words(const std::vector<double>& points) {
  run_context m;
  std::FILE* bank = std::tmpfile();
  io_attach(m.s1m_file, fileno(bank));
  m.s1m_fp = &m.s1m_file;
  sample s;
  s.length = static_cast<int>(points.size());
  std::vector<unsigned char> scratch(2 * points.size());
  write_s1m_sample(m, s, points.data(), scratch.data());
  EXPECT_EQ(m.f_size, static_cast<std::int64_t>(2 * points.size()));
  std::vector<unsigned char> bytes(2 * points.size());
  std::rewind(bank);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), bank), bytes.size());
  std::fclose(bank);
  return bytes;
}

TEST(SampleData, FullScaleIs32767BigEndian) {
  std::vector<unsigned char> bytes =
      written_words({1.0, -1.0, 0.5, -0.5, 0.0, std::nan(""), 1.0 / 32767, -1.5 / 32767});
  const std::vector<unsigned char> expected = {
      0x7F, 0xFF,  // 32767
      0x80, 0x01,  // -32767: -32768 never occurs
      0x40, 0x00,  // 16383.5 rounds away from zero
      0xC0, 0x00,  // -16384
      0x00, 0x00,  // silence
      0x00, 0x00,  // a silent sample divided by its own zero peak
      0x00, 0x01,  //
      0xFF, 0xFE,  // -1.5 rounds to -2
  };
  // The expected bytes are each word's high byte first, whatever the host's order; the NaN that a
  // silent sample's zero peak gives comes out as silence, and one unit of 1/32767 is the word 1.
  EXPECT_EQ(bytes, expected);
}

// cp_rev_bytes writes the low two, three or four bytes of the value, the most significant first,
// as each width's checks show.
TEST(ByteOrder, WidthsTwoThreeAndFour) {
  run_context m;
  unsigned char b[4] = {};
  cp_rev_bytes(m, 0x4001, b, 2);
  EXPECT_EQ(b[0], 0x40);
  EXPECT_EQ(b[1], 0x01);
  cp_rev_bytes(m, 0x0435A1, b, 3);
  EXPECT_EQ(b[0], 0x04);
  EXPECT_EQ(b[1], 0x35);
  EXPECT_EQ(b[2], 0xA1);
  cp_rev_bytes(m, 0x01020304, b, 4);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[3], 4);
}

}  // namespace sample_data_test
