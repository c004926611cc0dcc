#pragma once
// What one computation called from Python runs under: the thread count it asked
// for, and the GIL released so that other Python threads go on meanwhile.
#include <pybind11/pybind11.h>

#include <mutex>

namespace tspy {

class CallScope {
 public:
  // threads: the number of threads (0: the library's default).
  explicit CallScope(int threads);
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  pybind11::gil_scoped_release release_;
  std::unique_lock<std::mutex> lock_;
  unsigned previous_ = 0;
  bool changed_ = false;
};

// ValueError for a negative thread count, before anything is computed.
void checkThreads(int threads);

}  // namespace tspy
