// Every record of a voice's tree is made and linked the same way.
#pragma once

#include <new>

#include "core/errex.h"
#include "core/run_context.h"

// Allocates one record of the voice's tree, counting the attempt.
template <class T>
T* counted_new(run_context& m, int flag, const char* failure) {
  T* p = new (std::nothrow) T{};
  m.d_malloc += 1;
  if (p == nullptr) errex(m, flag, failure);
  return p;
}

// Links rec at the tail of a list: as its head when cur is null, else after
// cur; cur then designates rec.
template <class T>
void append_record(T*& head, T*& cur, T* rec) {
  if (cur == nullptr)
    head = rec;
  else
    cur->next = rec;
  cur = rec;
}
