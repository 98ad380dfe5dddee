// The harmonics the keyboard plays a sample from: the server's fit of the
// points the page's newest bank stores, C_0 .. C_N, which summed again give
// those points back, and hold the described harmonics at their levels and
// nothing else.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "live/live_harness.h"

using namespace live_test;

namespace live_harmonics_test {

// 441 Hz: a cycle of exactly 100 points, so harmonics 0 to 50.
const char* const three_harmonics =
    "file bank\n"
    "voice Tone Wv\n"
    "wave\n"
    "sample 69 69 69 441\n"
    "harmonic 1 0\n"
    "harmonic 3 -12\n"
    "harmonic 7 -20\n";

// As the page asks: the description as the body, its page and serial in
// the address.
json render_for(const live_server& s, const std::string& page, int serial) {
  httplib::Client c = s.client();
  auto res = c.Post(("/render?page=" + page + "&serial=" + std::to_string(serial)).c_str(),
                    three_harmonics, "text/plain; charset=utf-8");
  return res && res->status == 200 ? read_answer(res->body) : json();
}

httplib::Result harmonics_of(const live_server& s, const std::string& page, double serial) {
  return post(s, "/harmonics", {{"page", page}, {"serial", serial}, {"samples", {0}}});
}


TEST(LiveHarmonics, GiveBackTheStoredPointsAndTheDescribedHarmonicsAlone) {
  live_server s;
  const json made = render_for(s, "page-a", 1);
  ASSERT_EQ(made["status"], 0);
  const json& points = made["samples"][0]["points"];
  ASSERT_EQ(points.size(), 102u);

  auto res = harmonics_of(s, "page-a", 1);
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/octet-stream");
  const json answer = read_answer(res->body);
  ASSERT_EQ(answer["samples"].size(), 1u);
  EXPECT_EQ(answer["samples"][0]["index"], 0);
  const json& pairs = answer["samples"][0]["harmonics"];
  ASSERT_EQ(pairs.size(), 2u * 51);
  std::vector<std::complex<double>> c;
  for (std::size_t n = 0; n < pairs.size(); n += 2)
    c.emplace_back(pairs[n].get<double>(), pairs[n + 1].get<double>());

  // Every stored point, the two past the cycle's end included.
  for (std::size_t i = 0; i < points.size(); ++i) {
    double v = c[0].real();
    for (std::size_t n = 1; n < c.size(); ++n)
      v += 2 * (c[n] * std::polar(1.0, 2 * M_PI * double(n * i) / 100)).real();
    EXPECT_NEAR(v, points[i].get<double>(), 0.5) << "point " << i;
  }
  // The whole spectrum: the described levels, and below them only the
  // rounding of the points to 16 bits.
  const double top = std::abs(c[1]);
  for (std::size_t n = 0; n < c.size(); ++n) {
    const double db = 20 * std::log10(std::abs(c[n]) / top + 1e-30);
    if (n == 1 || n == 3 || n == 7)
      EXPECT_NEAR(db, n == 1 ? 0 : n == 3 ? -12 : -20, 0.01) << "harmonic " << n;
    else
      EXPECT_LT(db, -85) << "harmonic " << n;
  }
}

// The keyboard asks for the bank it plays; once the page has a newer one,
// or for a page the server has no bank of, it is told so (as an answer, not
// an error) and asks again.
TEST(LiveHarmonics, AreStaleForAnyBankButThePagesNewest) {
  live_server s;
  ASSERT_EQ(render_for(s, "page-a", 1)["status"], 0);
  ASSERT_EQ(render_for(s, "page-a", 2)["status"], 0);
  const struct {
    const char* page;
    double serial;
    bool stale;
  } cases[] = {
      {"page-a", 2, false},
      {"page-a", 1, true},
      {"page-a", 3, true},
      {"page-b", 2, true},
  };
  for (const auto& c : cases) {
    auto res = harmonics_of(s, c.page, c.serial);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    const json answer = read_answer(res->body);
    EXPECT_EQ(answer.value("stale", false), c.stale) << c.page << " " << c.serial;
    EXPECT_EQ(answer["samples"].size(), c.stale ? 0u : 1u) << c.page << " " << c.serial;
  }
  httplib::Client stranger = s.stranger();
  auto res = stranger.Post("/harmonics", R"({"page":"page-a","serial":2,"samples":[0]})",
                           "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 403);
}

// The server keeps the banks of 64 pages; a flood of page ids forgets the
// pages that rendered longest ago, whatever their names.
TEST(LiveHarmonics, AFloodOfPagesForgetsThoseThatRenderedLongestAgo) {
  live_server s;
  for (int page = 10; page < 74; ++page)
    ASSERT_EQ(render_for(s, "p" + std::to_string(page), 1)["status"], 0);
  // "a" comes first by name, and is the page being played.
  ASSERT_EQ(render_for(s, "a", 1)["status"], 0);
  ASSERT_EQ(render_for(s, "zz", 1)["status"], 0);
  const struct {
    const char* page;
    bool stale;
  } cases[] = {{"a", false},  {"zz", false}, {"p73", false},
               {"p10", true},  {"p11", true}, {"p12", false}};
  for (const auto& c : cases) {
    auto res = harmonics_of(s, c.page, 1);
    ASSERT_TRUE(res);
    EXPECT_EQ(read_answer(res->body).value("stale", false), c.stale) << c.page;
  }
}

}  // namespace live_harmonics_test
