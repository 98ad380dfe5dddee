// A table row's test named by what the row says it is: a failing row shows
// "SampleLimits/one_wave_too_many", not "SampleLimits/case7".
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace kalvox_test {

// The row's `what`, its letters and digits kept, anything else made '_'.
inline std::string case_name(const char* what) {
  std::string name;
  for (const char* p = what; *p != '\0'; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

// For INSTANTIATE_TEST_SUITE_P over rows that have a `what`.
struct named_by_what {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return case_name(info.param.what);
  }
};

}  // namespace kalvox_test
