// Independent pieces of work shared among the processors: the samples of
// a voice while it is made, the waves of a bank while its loops are found.
// Each piece is done by exactly one thread and its result does not depend
// on which, so the bytes written are the same on any number of them.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// The processors in this process's affinity mask (as taskset sets it), at
// least 1.
int available_processors();

// Runs work(worker, k) for every k < count on up to `workers` threads, the
// calling one among them as worker 0. A thread the system will not start
// leaves its share to the others. The first exception that work throws
// stops the pieces not yet begun and is thrown again here, once every
// thread has stopped.
template <class Work>
void run_parallel(int workers, std::size_t count, Work work) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_lock;
  auto loop = [&](int worker) {
    for (std::size_t k; (k = next.fetch_add(1)) < count;) {
      try {
        work(worker, k);
      } catch (...) {
        std::lock_guard<std::mutex> lock(failure_lock);
        if (!failure) failure = std::current_exception();
        next = count;
      }
    }
  };
  std::vector<std::thread> pool;
  try {
    pool.reserve(static_cast<std::size_t>(workers));
    for (int w = 1; w < workers; ++w) pool.emplace_back(loop, w);
  } catch (...) {
  }
  loop(0);
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}
