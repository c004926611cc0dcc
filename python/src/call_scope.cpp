#include "call_scope.h"

#include "grid/parallel.h"

namespace tspy {

namespace {
// The library's thread count is one setting of the process: calls that change it
// for their own length take turns.
std::mutex& threadSettingLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

CallScope::CallScope(int threads) {
  if (threads <= 0) return;
  lock_ = std::unique_lock<std::mutex>(threadSettingLock());
  previous_ = parallel::threadCount();
  parallel::setThreadCount(static_cast<unsigned>(threads));
  changed_ = true;
}

CallScope::~CallScope() {
  if (changed_) parallel::setThreadCount(previous_);
}

void checkThreads(int threads) {
  if (threads < 0) throw pybind11::value_error("threads must be 0 (the default) or more");
}

}  // namespace tspy
