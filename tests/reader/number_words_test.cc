// The two readers of number words, a whole number and a real one: what
// each accepts, the value it gives, and the code that tells a word out of
// range from a word that is no number. How the words read in a whole
// description is in number_words_e2e_test.cc.
#include "reader/number_words.h"

#include <gtest/gtest.h>

#include <climits>

namespace number_words_test {

struct int_case {
  const char* word;
  int code;
  int value;
};

TEST(NumberWords, WholeNumbers) {
  const int_case cases[] = {
      {"42", 0, 42},
      {"+7", 0, 7},
      {"-128", 0, -128},
      {"007", 0, 7},
      {"2147483647", 0, INT_MAX},
      {"-2147483648", 0, INT_MIN},
      {"2147483648", -1, INT_MAX},
      {"99999999999", -1, INT_MAX},
      {"-99999999999", -1, INT_MIN},
      {"99999999999999999999999", -1, INT_MAX},
      {"99999999999x", -1, INT_MAX},  // out of range wins over trailing text
      {"4x", -2, 4},
      {"1.5", -2, 1},
      {"1e3", -2, 1},
      {"0x10", -2, 0},
      {"x", -2, 0},
      {"+", -2, 0},
      {"-", -2, 0},
  };
  for (const int_case& c : cases) {
    int value = 12345;
    EXPECT_EQ(aconvi(c.word, &value), c.code) << c.word;
    EXPECT_EQ(value, c.value) << c.word;
  }
}

struct real_case {
  const char* word;
  int code;
};

TEST(NumberWords, RealNumbers) {
  const real_case cases[] = {
      {"-60", 0},     {"1.5e3", 0},   {".5", 0},      {"5.", 0},   {"+0.25", 0},
      {"0x1p-2", 0},  {"1E2", 0},     {"1e999", -1},  {"-1e999", -1},
      {"1e999x", -1}, {"1,5", -2},    {"1.5.2", -2},  {"e3", -2},  {"", -2},
      // Not-a-number is no musician's number; infinity is one, out of range
      // wherever a bound is.
      {"inf", 0},     {"-Infinity", 0}, {"INF", 0},  {"nan", -2}, {"NaN", -2},
      {"nan(1)", -2}, {"infx", -2},
  };
  for (const real_case& c : cases) {
    double value = 0;
    EXPECT_EQ(aconvd(c.word, &value), c.code) << c.word;
  }
  double value = 0;
  ASSERT_EQ(aconvd("1.5e3", &value), 0);
  EXPECT_EQ(value, 1500.0);
  ASSERT_EQ(aconvd("0x1p-2", &value), 0);
  EXPECT_EQ(value, 0.25);
}

TEST(NumberWords, EachResultDependsOnlyOnItsOwnWord) {
  double d = 0;
  int i = 0;
  EXPECT_EQ(aconvd("1e999", &d), -1);
  EXPECT_EQ(aconvd("2", &d), 0);
  EXPECT_EQ(aconvi("99999999999", &i), -1);
  EXPECT_EQ(aconvi("3", &i), 0);
  EXPECT_EQ(i, 3);
}

}  // namespace number_words_test
