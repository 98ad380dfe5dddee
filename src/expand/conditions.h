// Which harmonic numbers a split's samples may use: a list of relations
// all of which must hold, or, once it holds an operator, a postfix
// expression on a stack of ten truth values.
#pragma once

struct run_context;
struct split_condition;

constexpr int condition_stack_size = 10;

// 1 when harmonic n of s_cur passes conds; a malformed expression ends the
// run in the wave form.
int chk_wp_conds(run_context& m, int n, const split_condition* conds);

// 1 or 0 for one relation 0..5.
int chk_cond(const run_context& m, int n, const split_condition& cond);

void push(run_context& m, unsigned char* stack, int& top, unsigned char value);
unsigned char pop(run_context& m, const unsigned char* stack, int& top);
unsigned char stktop(run_context& m, const unsigned char* stack, int top);
