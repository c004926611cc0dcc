#pragma once
// What one computation called from Python runs under: the GIL released so that
// other Python threads go on meanwhile, its thread count, its messages collected
// and handed to the Python logger "terrastab" once the GIL is back (never written
// to standard error), and its progress: now and then, at most every 50 ms, the GIL
// is taken briefly to run Python's signal handlers (Ctrl-C) and the caller's
// progress callable, and always at the beginning and the end of each step (the
// step's name to the callable's step method, when it has one; 1 to the callable
// at the end, so a bar ends full); a KeyboardInterrupt or an exception of the callable stops the
// computation through the interface's stop answer and is raised when the call
// returns, with no result.
#include <pybind11/pybind11.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "terrastab/run_context.h"

namespace tspy {

namespace py = pybind11;

class CallScope {
 public:
  // threads: the number of threads (0: the library's default); progress: None or a
  // callable taking the fraction done (0..1, negative where a step cannot tell).
  // verbose: the report level of the interface's calls (0 to 3, as the operations'
  // --verbose). Made with the GIL held.
  explicit CallScope(int threads, py::object progress = py::none(), int verbose = 0);
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  // Runs `body` with the GIL released, then logs the messages its calls of the
  // interface (made with context()) said and raises the exception that stopped
  // them, if any. Exceptions of the body pass through after the messages are logged.
  template <class Body>
  void run(Body&& body) {
    try {
      py::gil_scoped_release release;
      body();
    } catch (...) {
      finish();
      throw;
    }
    finish();
    if (error_) raiseStop();
  }

  // A RunContext for the calls of the in-memory interface made inside run(): its
  // messages and progress go to this scope.
  terrastab::RunContext context();

  // Raises KeyboardInterrupt, or the exception that made the progress hook stop
  // the call (for a call of the interface that returned Status::Stopped).
  [[noreturn]] void raiseStop();

  // The last message that was not a progress line (for an exception's text).
  const std::string& lastMessage() const { return lastMessage_; }

 private:
  static bool onProgress(void* user, double fraction);
  static void onStep(void* user, const char* name);
  void addMessage(std::string_view text);
  bool askPython(double fraction);
  void finish();

  unsigned threads_ = 0;
  py::object progress_;
  std::string pending_;
  std::vector<std::pair<int, std::string>> records_;  // (logging level, text)
  std::string lastMessage_;
  std::optional<py::error_already_set> error_;
  std::chrono::steady_clock::time_point lastAsked_{};
  bool asked_ = false;
  int verbose_ = 0;
};

// ValueError for a negative thread count, before anything is computed.
void checkThreads(int threads);

}  // namespace tspy
