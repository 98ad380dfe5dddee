// Which harmonics a split's samples may use. A list of plain relations must
// all hold; once the list holds "not", "and" or "or" it is read in postfix
// order on a stack of ten truth values. Selection is checked on hand-built
// lists; the lists that cannot be evaluated end a real run, so those are
// checked through the binary and its log.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/run_context.h"
#include "core/wave_records.h"
#include "core/wave_set_records.h"
#include "support/run_kalvox.h"
#include "expand/conditions.h"

using namespace kalvox_test;

namespace conditions_test {

// ---------------------------------------------------------------------------
// Building condition lists as the "condition" statement stores them.

split_condition number(int relation, int harmonic) {
  // Builds a relation on the harmonic number. Fields that the relation does not use are set to -1,
  // and next stays null until condition_list::head links the records.
  return split_condition{relation, harmonic, -1.0, -1, -1, nullptr};
}
split_condition hertz(int relation, double freq) {
  // Builds a relation on a frequency; the harmonic field stays -1, so only freq carries the
  // operand.
  return split_condition{relation, -1, freq, -1, -1, nullptr};
}
split_condition modulo(int divisor, int remainder) {
  // Builds a modulo test: the harmonic number divided by divisor must leave remainder.
  return split_condition{rel_modulo, -1, -1.0, divisor, remainder, nullptr};
}
// An operator record carries nothing but its relation code.
split_condition op(int relation) { return split_condition{relation, -1, -1.0, -1, -1, nullptr}; }

// The trailing underscores are needed because not, and and or are alternative tokens in C++ and
// cannot be used as names.
const split_condition not_ = op(rel_not);
const split_condition and_ = op(rel_and);
const split_condition or_ = op(rel_or);

// The records of one split, linked in order.
struct condition_list {
  std::vector<split_condition> records;
  condition_list(std::initializer_list<split_condition> r) : records(r) {}
  condition_list& add(const split_condition& c) {
    records.push_back(c);
    return *this;
  }
  // Links each record to the one after it through pointers into the vector. It must run after the
  // last add, because a push_back may move the records and leave earlier pointers pointing at the
  // old storage. An empty list gives nullptr, which the "no conditions" case passes as its list.
  const split_condition* head() {
    for (std::size_t i = 0; i + 1 < records.size(); ++i) records[i].next = &records[i + 1];
    if (records.empty()) return nullptr;
    records.back().next = nullptr;
    return &records.front();
  }
};

// Every selection is checked over harmonics 1 to 24 only.
const int highest = 24;

// The harmonics 1..24 of a sample at freq that pass the list.
std::vector<int> selected(condition_list list, double freq) {
  // The list arrives by value, so head links the copy's own records. chk_wp_conds reads the
  // sample's frequency through the context's s_cur, which points at this local sample.
  sample s;
  s.freq = freq;
  run_context m;
  m.s_cur = &s;
  const split_condition* head = list.head();
  std::vector<int> kept;
  for (int n = 1; n <= highest; ++n) {
    int r = chk_wp_conds(m, n, head);
    // Any result other than 0 or 1 fails the test, yet any nonzero result still counts as kept.
    EXPECT_TRUE(r == 0 || r == 1) << n;
    if (r != 0) kept.push_back(n);
  }
  return kept;
}

// The expected selection, built from a plain predicate over the same range 1..24.
std::vector<int> harmonics_where(bool (*keep)(int)) {
  std::vector<int> kept;
  for (int n = 1; n <= highest; ++n)
    if (keep(n)) kept.push_back(n);
  return kept;
}

// what names the case in the trace. keep is the predicate that the list must match exactly.
struct selection_case {
  const char* what;
  condition_list list;
  double freq;
  bool (*keep)(int);
};

void expect_selections(const std::vector<selection_case>& cases) {
  for (const selection_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(selected(c.list, c.freq), harmonics_where(c.keep));
  }
}

// A list with no operator is a conjunction. For example "< 10, > 2" keeps 3..9. "= 0" and "< 1"
// keep nothing because harmonics start at 1. A modulo test ignores frequency, so at 27.5 Hz it
// keeps the same harmonics as at 440 Hz.
TEST(Conditions, HarmonicNumberRelations) {
  expect_selections({
      {"no conditions", {}, 440, [](int) { return true; }},
      {"< 10, > 2", {number(rel_less, 10), number(rel_greater, 2)}, 440,
       [](int n) { return n >= 3 && n <= 9; }},
      {"= 7", {number(rel_equal, 7)}, 440, [](int n) { return n == 7; }},
      {"<= 4", {number(rel_less_equal, 4)}, 440, [](int n) { return n <= 4; }},
      {">= 17", {number(rel_greater_equal, 17)}, 440, [](int n) { return n >= 17; }},
      {"> 0", {number(rel_greater, 0)}, 440, [](int) { return true; }},
      {"= 0", {number(rel_equal, 0)}, 440, [](int) { return false; }},
      {"< 1", {number(rel_less, 1)}, 440, [](int) { return false; }},
      {"% 2 1", {modulo(2, 1)}, 440, [](int n) { return n % 2 == 1; }},
      {"% 3 0", {modulo(3, 0)}, 440, [](int n) { return n % 3 == 0; }},
      {"% 5 2", {modulo(5, 2)}, 440, [](int n) { return n % 5 == 2; }},
      {"% 2 1 in a low sample", {modulo(2, 1)}, 27.5, [](int n) { return n % 2 == 1; }},
      {"% 2 0, < 12", {modulo(2, 0), number(rel_less, 12)}, 440,
       [](int n) { return n % 2 == 0 && n < 12; }},
  });
}

// Once a list holds an operator it is read as postfix. For "= 1, = 2, or, not" at n = 2 the stack
// goes 0, then 0 1, or gives 1, and not gives 0, so 2 is dropped. At n = 5 it goes 0 0, or gives
// 0, and not gives 1, so 5 is kept.
TEST(Conditions, PostfixOperators) {
  expect_selections({
      {"< 10, > 2, and", {number(rel_less, 10), number(rel_greater, 2), and_}, 440,
       [](int n) { return n >= 3 && n <= 9; }},
      {"< 10, > 2, or", {number(rel_less, 10), number(rel_greater, 2), or_}, 440,
       [](int) { return true; }},
      {"= 1, not", {number(rel_equal, 1), not_}, 440, [](int n) { return n != 1; }},
      {"= 1, = 2, or, not", {number(rel_equal, 1), number(rel_equal, 2), or_, not_}, 440,
       [](int n) { return n > 2; }},
      {"< 5, > 10, or", {number(rel_less, 5), number(rel_greater, 10), or_}, 440,
       [](int n) { return n < 5 || n > 10; }},
      {"% 2 0, < 8, and, = 15, or",
       {modulo(2, 0), number(rel_less, 8), and_, number(rel_equal, 15), or_}, 440,
       [](int n) { return (n % 2 == 0 && n < 8) || n == 15; }},
      {"= 3, % 3 0, not, or: 3 or not a multiple of 3",
       {number(rel_equal, 3), modulo(3, 0), not_, or_}, 440,
       [](int n) { return n == 3 || n % 3 != 0; }},
      {"a single relation in a postfix list: > 4, not, not",
       {number(rel_greater, 4), not_, not_}, 440, [](int n) { return n > 4; }},
  });
}

// A frequency relation compares n times the sample frequency. At 110 Hz, "< 1000" keeps up to 9,
// since 990 passes and 1100 does not. At 333.3 Hz, harmonic 3 is 999.9, so "= 1000" matches
// nothing. At 55 Hz, harmonic 8 is exactly 440, so ">= 440, not" keeps 1..7.
TEST(Conditions, FrequencyRelationsUseTheSampleFrequency) {
  expect_selections({
      {"< 1000 Hz at 440 Hz", {hertz(rel_less, 1000)}, 440, [](int n) { return n <= 2; }},
      {"< 1000 Hz at 110 Hz", {hertz(rel_less, 1000)}, 110, [](int n) { return n <= 9; }},
      {"= 330 Hz at 110 Hz", {hertz(rel_equal, 330)}, 110, [](int n) { return n == 3; }},
      {"= 1000 Hz at 333.3 Hz: no exact match", {hertz(rel_equal, 1000)}, 333.3,
       [](int) { return false; }},
      {"<= 330 Hz at 110 Hz", {hertz(rel_less_equal, 330)}, 110, [](int n) { return n <= 3; }},
      {"> 330 Hz at 110 Hz", {hertz(rel_greater, 330)}, 110, [](int n) { return n > 3; }},
      {">= 330 Hz at 110 Hz", {hertz(rel_greater_equal, 330)}, 110, [](int n) { return n >= 3; }},
      {"< 3 Hz at 100 Hz: nothing that low", {hertz(rel_less, 3)}, 100, [](int) { return false; }},
      {"< 3 as a harmonic number at 100 Hz", {number(rel_less, 3)}, 100,
       [](int n) { return n < 3; }},
      {"> 1, < 1000 Hz at 110 Hz", {number(rel_greater, 1), hertz(rel_less, 1000)}, 110,
       [](int n) { return n > 1 && n <= 9; }},
      {">= 440 Hz, not at 55 Hz", {hertz(rel_greater_equal, 440), not_}, 55,
       [](int n) { return n < 8; }},
  });
}

// Ten relations, each narrowing the range to 4..12 in the end.
condition_list ten_relations() {
  // Intersected, "> 2" and ">= 4" set the lower edge at 4 and "<= 12" sets the upper edge at 12.
  // No relation narrows the range further.
  return {number(rel_greater, 1),     number(rel_greater, 2),        number(rel_less, 15),
          number(rel_less, 14),       number(rel_less_equal, 12),    number(rel_greater_equal, 4),
          number(rel_greater, 0),     number(rel_less, 20),          number(rel_greater_equal, 3),
          number(rel_less_equal, 13)};
}

bool four_to_twelve(int n) { return n >= 4 && n <= 12; }

// Ten relations followed by operators push ten values before the first operator pops any, so the
// stack is full at the end of the relations. Nine operators then fold the ten values down to one.
// Under or, "> 0" alone is true for every harmonic.
TEST(Conditions, TheStackHoldsTenValues) {
  condition_list full = ten_relations();
  for (int i = 0; i < 9; ++i) full.add(and_);
  condition_list full_or = ten_relations();
  for (int i = 0; i < 9; ++i) full_or.add(or_);
  expect_selections({
      {"ten relations, nine and", full, 440, four_to_twelve},
      {"ten relations, nine or", full_or, 440, [](int) { return true; }},
  });
}

// With no operator nothing goes on the stack, so the length is not limited. In the thirty-relation
// list the twenty added tests are "> 0" up to "> 3", and each of 4..12 already passes them all.
TEST(Conditions, LongListsWithoutOperatorsAreAConjunction) {
  condition_list eleven = ten_relations();
  eleven.add(modulo(2, 0));
  condition_list thirty = ten_relations();
  for (int i = 0; i < 20; ++i) thirty.add(number(rel_greater, i % 4));
  expect_selections({
      {"eleven relations", eleven, 440, [](int n) { return four_to_twelve(n) && n % 2 == 0; }},
      {"thirty relations", thirty, 440, four_to_twelve},
  });
}

// Each and follows a single push, so the stack never holds more than two values. The fifty "<= 16"
// relations cut 3..22 down to 3..16, and the final or adds 20. Thirty-one nots are an odd count,
// so the list acts as a single not.
TEST(Conditions, AlternatingRelationsAndOperatorsNeverFillTheStack) {
  condition_list alternating{number(rel_greater, 2), number(rel_less, 23), and_};
  for (int i = 0; i < 50; ++i) alternating.add(number(rel_less_equal, 16)).add(and_);
  alternating.add(number(rel_equal, 20)).add(or_);
  condition_list negations{number(rel_equal, 1)};
  for (int i = 0; i < 31; ++i) negations.add(not_);
  expect_selections({
      {"fifty relation-and pairs", alternating, 440,
       [](int n) { return (n > 2 && n <= 16) || n == 20; }},
      {"thirty-one not", negations, 440, [](int n) { return n != 1; }},
  });
}

// An empty stack has top at -1 and each push raises it by one, so ten pushes leave top at 9.
// stktop reads the value without moving top, and pop returns the values in reverse order.
TEST(Conditions, StackGivesBackTheLastValueFirst) {
  run_context m;
  unsigned char stack[condition_stack_size];
  int top = -1;
  const unsigned char values[] = {1, 0, 0, 1, 1, 0, 1, 0, 0, 1};
  for (unsigned char v : values) push(m, stack, top, v);
  EXPECT_EQ(top, 9);
  EXPECT_EQ(stktop(m, stack, top), 1);
  EXPECT_EQ(top, 9);  // looking does not take it off
  for (int i = 9; i >= 0; --i) EXPECT_EQ(pop(m, stack, top), values[i]) << i;
  EXPECT_EQ(top, -1);
  push(m, stack, top, 0);
  EXPECT_EQ(stktop(m, stack, top), 0);
  EXPECT_EQ(top, 0);
}

// ---------------------------------------------------------------------------
// Through a real run: one voice of two samples (notes 60 and 72) in one wave,
// Str1, whose split carries the conditions.

const std::string log_head = "Output File:  bank.s1m\n";

std::string description(const std::string& shaping, const std::string& conditions) {
  // Builds a voice over notes 60..72 with split 12, which gives the two samples 60..71 and 72. The
  // shaping lines go between set and split, and the conditions go after the split.
  return "file bank\nvoice Str St 0 60 72\nset\n" + shaping + "split 12\n" + conditions;
}

std::string repeated(const std::string& line, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += line;
  return s;
}

// Eleven relations are one more than the stack holds once the list turns postfix. Without an
// operator they still evaluate, as LongListsThatEvaluate shows.
const std::string eleven_relations = repeated("condition > 0\n", 11);

// message is the text expected after the name of the failing wave, and wave is the wave the log
// must name.
struct failing_run {
  const char* what;
  std::string shaping;
  std::string conditions;
  const char* message;
  const char* wave;
};

// Every failure must exit with status 1, print nothing to standard output, log exactly the wave
// error and leave no bank.
void expect_failures(const std::vector<failing_run>& cases) {
  for (const failing_run& c : cases) {
    SCOPED_TRACE(c.what);
    run_result r = run_description(description(c.shaping, c.conditions));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stdout_text, "");
    EXPECT_EQ(r.log, wave_error_log(c.wave, c.message));
    EXPECT_FALSE(r.bank_exists);
  }
}

// For "or after a not of the only value", "< 5" pushes one value, not leaves one, and or needs
// two, so the stack underflows. For "two values left", not leaves two values at the end. In the
// "eleventh never reaches" case the not makes the list postfix, so the eleventh push overflows
// before the not is read. In the last case the first split passes, so the error names Str2.
TEST(ConditionsRun, ListsThatCannotBeEvaluated) {
  expect_failures({
      {"not first", "", "condition not\n", "Stack underflow.", "Str1"},
      {"and first", "", "condition and\ncondition < 5\n", "Stack underflow.", "Str1"},
      {"or first", "", "condition or\ncondition < 5\ncondition > 2\n", "Stack underflow.", "Str1"},
      {"and with one value", "", "condition < 5\ncondition and\n", "Stack underflow.", "Str1"},
      {"or after a not of the only value", "", "condition < 5\ncondition not\ncondition or\n",
       "Stack underflow.", "Str1"},
      {"two values left", "", "condition < 5\ncondition > 10\ncondition not\n",
       "Condition list finished with more than 1 operand on stack.", "Str1"},
      {"three relations, one and", "", "condition < 5\ncondition > 10\ncondition < 7\ncondition and\n",
       "Condition list finished with more than 1 operand on stack.", "Str1"},
      {"eleven relations, then operators", "", eleven_relations + repeated("condition and\n", 10),
       "Stack overflow.", "Str1"},
      {"eleven relations, then an operator the eleventh never reaches", "",
       eleven_relations + "condition not\n", "Stack overflow.", "Str1"},
      {"a second split's list names its own wave", "",
       "condition > 0\nsplit 12\ncondition not\n", "Stack underflow.", "Str2"},
  });
}

// The fundamentals of notes 60 and 72 are both above 100 Hz, so "< 100 frequency" passes nothing.
// For "= 1, not, = 1, and", harmonic 1 gives 0 and 1 and then 0, and every other harmonic gives 1
// and 0 and then 0.
TEST(ConditionsRun, ListsThatSelectNothing) {
  expect_failures({
      {"= 0", "", "condition = 0\n", "Sample with no harmonics.", "Str1"},
      {"even and odd", "", "condition % 2 0\ncondition % 2 1\n", "Sample with no harmonics.", "Str1"},
      {"below 100 Hz", "", "condition < 100 frequency\n", "Sample with no harmonics.", "Str1"},
      {"= 1, not, = 1, and", "", "condition = 1\ncondition not\ncondition = 1\ncondition and\n",
       "Sample with no harmonics.", "Str1"},
      // Shaping is only asked of harmonics that pass, so a band that could
      // never be evaluated goes unnoticed.
      {"nothing passes a broken band", "filter band 2 1 -12 6\n", "condition = 0\n",
       "Sample with no harmonics.", "Str1"},
  });
}

TEST(ConditionsRun, LongListsThatEvaluate) {
  // The same ten relations as ten_relations, here in description form.
  std::string ten = "condition > 1\ncondition > 2\ncondition < 15\ncondition < 14\n"
                    "condition <= 12\ncondition >= 4\ncondition > 0\ncondition < 20\n"
                    "condition >= 3\ncondition <= 13\n";
  // The last list is two relations and an and, followed by thirty more relation-and pairs, so the
  // stack never holds more than two values.
  const std::string lists[] = {
      ten + repeated("condition and\n", 9),
      ten + "condition % 2 0\n",  // eleven relations, no operator
      eleven_relations + repeated("condition > 0\n", 9),
      "condition > 0\ncondition > 0\ncondition and\n" + repeated("condition > 0\ncondition and\n", 30),
  };
  for (const std::string& conditions : lists) {
    SCOPED_TRACE(conditions);
    run_result r = run_description(description("", conditions));
    EXPECT_EQ(r.status, 0);
    // The summary is the same for all four lists even though each list keeps different harmonics,
    // so its figures here do not depend on which harmonics pass.
    EXPECT_EQ(r.log, log_head + summary(1, 2, 516));
  }
}

// ---------------------------------------------------------------------------
// Shapes that cannot be evaluated once their parameters have been placed on
// the sample and scaled.

TEST(LevelShapingRun, ParametersThatCrossOver) {
  // Each case fails only once a shape's parameters, scaled across the voice, cross over on some
  // sample. For example, scaling p1 of the band moves its first edge past its second.
  expect_failures({
      {"band whose edges are reversed", "filter band 2 1 -12 6\n", "condition > 0\n",
       "Freq1 > freq2 in band filter, scaling?", "Str1"},
      {"band whose lower edge is scaled past the upper",
       "filter band 1 2 -12 6\nscale p1\npoint 3 400\n", "condition > 0\n",
       "Freq1 > freq2 in band filter, scaling?", "Str1"},
      {"high shelf whose gain is scaled across zero",
       "filter highshelf 1 -12 -6\nscale p2\npoint 12 400\n", "condition > 0\n",
       "High shelf gain and slope have different signs, scaling?", "Str1"},
      {"high shelf whose slope is scaled across zero",
       "filter highshelf 1 12 6\nscale p3\npoint -6 400\n", "condition > 0\n",
       "High shelf gain and slope have different signs, scaling?", "Str1"},
      {"low shelf whose slope is scaled across zero",
       "filter lowshelf 1 -12 -6\nscale p3\npoint 6 400\n", "condition > 0\n",
       "Low shelf gain and slope have different signs, scaling?", "Str1"},
      {"low shelf whose gain is scaled across zero",
       "filter lowshelf 1 12 6\nscale p2\npoint -12 400\n", "condition > 0\n",
       "Low shelf gain and slope have different signs, scaling?", "Str1"},
      // The signs and the edges are looked at before the position: a
      // harmonic on the side where the shape adds nothing stops the run too.
      {"high shelf, only the fundamental, below the edge",
       "filter highshelf 1 -12 -6\nscale p2\npoint 12 400\n", "condition = 1\n",
       "High shelf gain and slope have different signs, scaling?", "Str1"},
      {"low shelf, only harmonics above the edge",
       "filter lowshelf 1 -12 -6\nscale p3\npoint 6 400\n", "condition > 4\n",
       "Low shelf gain and slope have different signs, scaling?", "Str1"},
      {"reversed band, only the fundamental, far from both edges",
       "filter band 5 4 -12 6\n", "condition = 1\n",
       "Freq1 > freq2 in band filter, scaling?", "Str1"},
  });
}

// A scaled gain that stays on one side of zero, or reaches zero, is accepted with a negative
// slope.
TEST(LevelShapingRun, ScaledShelfThatKeepsItsSignIsAccepted) {
  // The gain falls to 0 at the upper sample: 0 goes with either slope.
  run_result r = run_description(
      description("filter highshelf 1 -12 -6\nscale p2\npoint 0 400\n", "condition > 0\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.log, log_head + summary(1, 2, 516));
}

}  // namespace conditions_test
