#pragma once
// The progress of a run of the command-line programs (terrastab-ops,
// terrastab-mpi) on standard error, one line per step (grid/run_steps.h) as
// GDAL's tools draw theirs:
//
//   fill: 0...10...20...30...40...50...60...70...80...90...100 - done.
//
// A dot stands for 2.5 % of the step, a number for each tenth. A step that can
// tell how far it is (the fills, the area, the probability) advances its line as
// it goes; the others draw it whole when they end. A step that fails ends its line
// without "done.". The operations' messages that come while a line is drawn are
// held back and written after it, so each line stays whole.
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

#include "grid/run_scope.h"

namespace CLI {
class App;
}

namespace options {

// --progress: the lines even when standard error is not a terminal.
void addProgressFlag(CLI::App* app, bool& progress);

// Whether a run draws the lines: never when quiet (-q, report level 0); otherwise
// when asked (--progress) or when standard error is a terminal.
bool showProgress(bool asked, bool quiet);

// The lines of one run, drawn on `out` by the thread that made the run's scope.
class ProgressLines {
 public:
  explicit ProgressLines(std::FILE* out);
  // Ends a line left open (a failed step) and writes the messages held back.
  ~ProgressLines();
  ProgressLines(const ProgressLines&) = delete;
  ProgressLines& operator=(const ProgressLines&) = delete;

  // Hooks for a runscope::Scope; they refer to this object.
  const runscope::Hooks& hooks() const { return hooks_; }

 private:
  static void onMessage(void* user, const char* text, std::size_t length);
  static bool onProgress(void* user, double fraction);
  static void onStep(void* user, const char* name);
  // Draws the marks up to `ticks` fortieths of the step.
  void advance(int ticks);
  // Ends the open line ("done." when whole) and writes what was held back.
  void close(bool done);

  std::FILE* out_;
  runscope::Hooks hooks_;
  std::string held_;
  int ticks_ = -1;  // the fortieths drawn on the open line; -1: no line open
};

// The lines for the length of a run on the calling thread, when `shown`; nothing
// otherwise (the messages then go to standard error as they always do).
class ProgressScope {
 public:
  explicit ProgressScope(bool shown);

 private:
  std::optional<ProgressLines> lines_;
  std::optional<runscope::Scope> scope_;
};

}  // namespace options
