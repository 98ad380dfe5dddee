// The bounds a statement's number must keep, as data: the parameter
// matrices of filters and formants and the point rules are tables of these.
#pragma once

struct run_context;

enum class bound {
  any,         // no check
  closed,      // low <= v <= high
  upper_open,  // low <= v < high (phases: a whole cycle is phase 0 again)
  lower_open,  // low < v <= high
  nonzero,     // anything but 0
};

struct value_rule {
  bound kind;
  double low;
  double high;
  const char* message;  // reported at the statement's line when v breaks it
};

// v, read from word, keeps the rule, or the run ends with the rule's
// message and its range.
void check_value(run_context& m, const char* word, double v, const value_rule& rule);
