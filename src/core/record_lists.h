// Every record of a voice's tree is made and linked the same way.
#pragma once

#include <cstddef>
#include <new>

#include "core/errex.h"
#include "core/file_io.h"
#include "core/run_context.h"

// An array of n values, or null when memory (or a test) refuses it.
template <class T>
T* new_array(std::size_t n) {
  if (!allocation_allowed(n * sizeof(T))) return nullptr;
  return new (std::nothrow) T[n];
}

// Allocates one record of the voice's tree, counting the attempt.
template <class T>
T* counted_new(run_context& m, int flag, const char* failure) {
  T* p = allocation_allowed(sizeof(T)) ? new (std::nothrow) T{} : nullptr;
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
