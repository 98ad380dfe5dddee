// What the template a bank was made with left in its header. kalvox
// patches its own entries into the template and passes every other byte
// through: a template that held waves of its own leaves their slots,
// entries and layers beyond the bank's, and only that template makes them
// again.
#pragma once

#include <string>
#include <vector>

struct bank;

struct template_marks {
  bool holds_waves = false;     // entries beyond the bank's own
  bool holds_settings = false;  // the bytes before the wave table
};

template_marks template_marks_of(const bank& b, const std::vector<unsigned char>& header);
