// "split", "note" and "condition": what a wave set makes, and from which
// harmonics.
#include <cstring>
#include <string>

#include "core/errex.h"
#include "core/record_lists.h"
#include "core/run_context.h"
#include "reader/line_reader.h"
#include "reader/number_words.h"
#include "statements/wave_set_statements.h"

namespace {

// How many words follow the operator in a condition statement: value takes one (a harmonic) or two
// (a number and the word "frequency"), modulo takes exactly two, none takes none.
enum class operands {
  value,   // a harmonic number, or a frequency followed by "frequency"
  modulo,  // divisor and remainder
  none,    // an operator on the results before it
};

// One row of the operator table: the word as written, the relation stored in the condition, and
// which operand words it requires.
struct condition_word {
  const char* word;
  relation_type relation;
  operands takes;
};

// Searched front to back for an exact match of arg2; the same words make up the list offered when
// nothing matches.
const condition_word condition_words[] = {
    {"=", rel_equal, operands::value},
    {"<", rel_less, operands::value},
    {"<=", rel_less_equal, operands::value},
    {">", rel_greater, operands::value},
    {">=", rel_greater_equal, operands::value},
    {"%", rel_modulo, operands::modulo},
    {"not", rel_not, operands::none},
    {"and", rel_and, operands::none},
    {"or", rel_or, operands::none},
};

}  // namespace

// argc counts the statement word, so exactly one operand follows. "list" leaves notes at 0; any
// other word must read as a whole number from 1 to 128. The new split is appended through
// m.wp_cur, the pointer under whose lists note_proc and condition_proc append.
void split_proc(run_context& m) {
  if (argc != 2) errex(m, 1, "Incorrect number of arguments.");
  int notes = 0;
  if (std::strcmp(arg2, "list") != 0) {
    notes = int_word(m, arg2, "Notes bad number.");
    if (notes < 1 || notes > 128)
      refuse_range(m, arg2, "Notes must be between 1 and 128.", "the range is 1 to 128, or `list`");
  }
  wave_split* sp = counted_new<wave_split>(m, 1, "Unable to allocate split struct.");
  append_record(m.ws_cur->splits, m.wp_cur, sp);
  sp->notes = notes;
}

void note_proc(run_context& m) {
  if (argc != 4) errex(m, 1, "Incorrect number of arguments.");
  int center = int_word(m, arg2, "Center bad number.");
  int low = int_word(m, arg3, "Low bad number.");
  int high = int_word(m, arg4, "High bad number.");
  // For example, center 60, low 48, high 72 passes; center 40 with low 48 fails, as does high 128.
  if (!(0 <= low && low <= center && center <= high && high <= 127))
    errex(m, 1, "Must have 0 <= low <= center <= high <= 127.");
  // The key ranges of one split follow each other without gap or overlap.
  if (m.note_cur != nullptr && low != m.note_cur->high + 1)
    errex_refused(m, "Must have current low = previous high + 1.",
                  saying(3, "leaves a gap or an overlap: the note before ends at " +
                                std::to_string(m.note_cur->high) + ", so this one begins at " +
                                std::to_string(m.note_cur->high + 1)));
  split_note* n = counted_new<split_note>(m, 1, "Unable to allocate note struct.");
  append_record(m.wp_cur->note_list, m.note_cur, n);
  n->center = center;
  n->low = low;
  n->high = high;
}

void condition_proc(run_context& m) {
  if (argc < 2) errex(m, 1, "Too few arguments.");
  if (argc > 4) errex(m, 1, "Too many arguments.");
  const condition_word* op = nullptr;
  // The op == nullptr test keeps the first matching row.
  for (const condition_word& w : condition_words)
    if (op == nullptr && std::strcmp(arg2, w.word) == 0) op = &w;
  if (op == nullptr) {
    errex_refused(m, "Operator must be one of =, <, <=, >, >=, %, not, and, or .",
                  one_of(2, names_of(condition_words, &condition_word::word)));
  }
  // -1 marks every operand the relation does not use; all four are stored as they stand.
  int harmonic = -1;
  double freq = -1.0;
  int divisor = -1;
  int remainder = -1;
  switch (op->takes) {
    case operands::value:
      if (argc == 2) errex(m, 1, "Incorrect number of arguments.");
      // Four words, as in "= 440 frequency", give a frequency in hertz; three words, as in "= 3",
      // give a harmonic number.
      if (argc == 4) {
        if (std::strcmp(arg4, "frequency") != 0)
          errex_refused(m, "Expecting frequency.", one_of(4, {"frequency"}));
        freq = real_word(m, arg3, "Frequency bad number.");
        if (freq < 1 || freq > 20000)
          refuse_range(m, arg3, "Frequency must be between 1.0 and 20000.0 .", "the range is 1 to 20000 Hz");
      } else {
        harmonic = int_word(m, arg3, "Harmonic bad number.");
        if (harmonic < 0) refuse_range(m, arg3, "Harmonic must be >= 0 .", "the smallest value is 0");
      }
      break;
    case operands::modulo:
      if (argc != 4) errex(m, 1, "Incorrect number of arguments.");
      divisor = int_word(m, arg3, "Divisor bad number.");
      // For "% 3 1" the divisor is 3 and the remainder must be 0, 1 or 2.
      if (divisor < 2) refuse_range(m, arg3, "Divisor must be greater than 1.", "the smallest value is 2");
      remainder = int_word(m, arg4, "Remainder bad number.");
      if (remainder < 0 || remainder >= divisor)
        refuse_range(m, arg4, "Remainder must be 0 to 1 less than divisor.",
                     "the range is 0 to " + std::to_string(divisor - 1));
      break;
    case operands::none:
      if (argc != 2) errex(m, 1, "Incorrect number of arguments.");
      break;
  }
  split_condition* c =
      counted_new<split_condition>(m, 1, "Unable to allocate wave split condition struct.");
  append_record(m.wp_cur->cond_list, m.wpc_cur, c);
  c->relation = op->relation;
  c->harmonic = harmonic;
  c->freq = freq;
  c->divisor = divisor;
  c->remainder = remainder;
}
