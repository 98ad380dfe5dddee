/*
 * Decides whether a harmonic number passes a split's condition list. A list with no not, and or or
 * is read as relations that must all hold. One operator anywhere turns the whole list into a
 * postfix expression. That expression is worked out on a fixed stack of truth values through push,
 * pop and stktop, and each of them ends the run when the stack overflows or underflows.
 */
#include "expand/conditions.h"

#include "core/errex.h"
#include "core/run_context.h"

namespace {

bool is_operator(int relation) {
  return relation == rel_not || relation == rel_and || relation == rel_or;
}

// Plain relations, all of which must hold; the first that fails decides.
int conjunction(const run_context& m, int n, const split_condition* conds) {
  for (const split_condition* c = conds; c != nullptr; c = c->next)
    if (chk_cond(m, n, *c) == 0) return 0;
  // An empty list also ends here, so a split with no conditions passes every harmonic.
  return 1;
}

int postfix(run_context& m, int n, const split_condition* conds) {
  unsigned char stack[condition_stack_size];
  int top = -1;
  for (const split_condition* c = conds; c != nullptr; c = c->next) {
    switch (c->relation) {
      case rel_not: {
        unsigned char v = pop(m, stack, top);
        push(m, stack, top, v == 0 ? 1 : 0);
        break;
      }
      case rel_and: {
        unsigned char a = pop(m, stack, top);
        unsigned char b = pop(m, stack, top);
        // Both operands are popped before the result is pushed. An operator with fewer values
        // beneath it makes pop end the run.
        push(m, stack, top, a != 0 && b != 0 ? 1 : 0);
        break;
      }
      case rel_or: {
        unsigned char a = pop(m, stack, top);
        unsigned char b = pop(m, stack, top);
        push(m, stack, top, a != 0 || b != 0 ? 1 : 0);
        break;
      }
      default:
        push(m, stack, top, static_cast<unsigned char>(chk_cond(m, n, *c)));
    }
  }
  // Any depth but one fails here, an empty stack included, so stktop below always finds a value.
  if (top != 0) errex(m, 0, "Condition list finished with more than 1 operand on stack.");
  return stktop(m, stack, top);
}

}  // namespace

int chk_wp_conds(run_context& m, int n, const split_condition* conds) {
  for (const split_condition* c = conds; c != nullptr; c = c->next)
    if (is_operator(c->relation)) return postfix(m, n, conds);
  return conjunction(m, n, conds);
}

int chk_cond(const run_context& m, int n, const split_condition& cond) {
  // For example, a divisor of 2 and a remainder of 1 pass only the odd harmonics.
  if (cond.relation == rel_modulo) return n % cond.divisor == cond.remainder ? 1 : 0;
  // The frequency form compares the harmonic at the sample's centre note.
  bool by_number = cond.freq == -1.0;
  // With s_cur at 110 Hz, harmonic 3 is compared as 330 Hz.
  double left = by_number ? n : n * m.s_cur->freq;
  double right = by_number ? cond.harmonic : cond.freq;
  switch (cond.relation) {
    case rel_equal: return left == right ? 1 : 0;
    case rel_less: return left < right ? 1 : 0;
    case rel_less_equal: return left <= right ? 1 : 0;
    case rel_greater: return left > right ? 1 : 0;
    case rel_greater_equal: return left >= right ? 1 : 0;
    default: return 0;
  }
}

void push(run_context& m, unsigned char* stack, int& top, unsigned char value) {
  // With ten places, top may reach 9: a push at top 8 fills index 9, and a push at top 9 fails.
  if (top + 2 > condition_stack_size) errex(m, 0, "Stack overflow.");
  top += 1;
  stack[top] = value;
}

unsigned char pop(run_context& m, const unsigned char* stack, int& top) {
  if (top == -1) errex(m, 0, "Stack underflow.");
  unsigned char v = stack[top];
  top -= 1;
  return v;
}

unsigned char stktop(run_context& m, const unsigned char* stack, int top) {
  if (top == -1) errex(m, 0, "Empty stack.");
  return stack[top];
}
