/*
 * Turns a category code into its table position by comparing it, case-sensitively, with each entry
 * in order.
 */
#include "statements/categories.h"

#include <cstring>

const char* const categories[category_count] = {
    "--", "Pf", "Cp", "Or", "Gt", "Ba", "St", "En", "Br", "Rd", "Pi", "Ld",
    "Pd", "Fx", "Et", "Pc", "Se", "Dr", "Sc", "Vo", "Co", "Wv", "Sq",
};

int chkcat(const char* code) {
  for (int k = 0; k < category_count; ++k)
    if (std::strcmp(code, categories[k]) == 0) return k;
  return -1;
}
