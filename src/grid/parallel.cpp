/*
 * Runs independent tasks on threads that are started for one call and joined before it returns.
 * forRanges cuts an index range into pieces for forEach, whose threads draw task numbers from a
 * shared counter, so a slow task does not hold back the rest. The first exception caught stops
 * further draws and is rethrown on the calling thread after the joins.
 */
#include "grid/parallel.h"

#include <sched.h>
#include <cstdlib>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "grid/run_scope.h"

namespace parallel {

namespace {
// 0: follow the machine. See parallel.h for why this setting is process-wide.
std::atomic<unsigned> chosenThreads{0};
}  // namespace

unsigned threadCount() {
  // An in-memory call sets its own count for its length (grid/run_scope.h).
  if (const runscope::Hooks* call = runscope::current(); call != nullptr && call->threads != 0) return call->threads;
  const unsigned chosen = chosenThreads.load(std::memory_order_relaxed);
  if (chosen != 0) return chosen;
  const unsigned machine = std::thread::hardware_concurrency();
  return machine == 0 ? 1 : machine;
}

unsigned availableCpus() {
  if (const char* env = std::getenv("TERRASTAB_THREADS"); env != nullptr && *env != '\0') {
    char* end = nullptr;
    const long n = std::strtol(env, &end, 10);
    // The whole text must be a number: "8" gives 8, "8x" and "0" fall through to the affinity
    // mask, and 9000 is cut to 4096.
    if (end != nullptr && *end == '\0' && n >= 1) return static_cast<unsigned>(std::min<long>(n, 4096));
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n >= 1) return static_cast<unsigned>(n);
  }
  const unsigned machine = std::thread::hardware_concurrency();
  return machine == 0 ? 1 : machine;
}

void setThreadCount(unsigned n) { chosenThreads.store(n, std::memory_order_relaxed); }

void forEach(std::size_t tasks, const std::function<void(std::size_t)>& task) {
  const std::size_t threads = std::min<std::size_t>(threadCount(), tasks);
  if (threads <= 1) {
    for (std::size_t k = 0; k < tasks; ++k) task(k);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr error;
  std::mutex errorLock;
  auto work = [&] {
    try {
      // fetch_add hands out each number once. The flag is read only between tasks, so a task
      // already begun runs to its end.
      for (std::size_t k; !failed.load(std::memory_order_relaxed) && (k = next.fetch_add(1)) < tasks;) task(k);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(errorLock);
      if (!error) error = std::current_exception();
      failed = true;
    }
  };
  std::vector<std::thread> helpers;
  // Reserving first keeps the vector from reallocating while threads run; an exception there would
  // destroy joinable threads, which ends the program.
  helpers.reserve(threads - 1);
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones running (and this one) do the rest
    }
  }
  work();
  for (std::thread& h : helpers) h.join();
  // The joins make the helpers' writes visible, so error needs no lock here.
  if (error) std::rethrow_exception(error);
}

void forRanges(std::size_t n, std::size_t pieces, std::size_t minimum,
               const std::function<void(std::size_t, std::size_t)>& body) {
  if (n == 0) return;
  std::size_t count = std::max<std::size_t>(1, std::min(pieces, n / std::max<std::size_t>(minimum, 1)));
  const std::size_t step = (n + count - 1) / count;
  // Rounding step up can leave fewer ranges than planned: n = 10 in 6 pieces gives step 2 and so 5
  // ranges, where a sixth would start at 10 and be empty.
  count = (n + step - 1) / step;
  forEach(count, [&](std::size_t k) { body(k * step, std::min(n, (k + 1) * step)); });
}

}  // namespace parallel
