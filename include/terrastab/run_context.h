#pragma once
// The settings of one call of the in-memory interface (terrastab/core.h): where its
// messages go, who hears about its progress step by step (and may stop it), how
// many threads it may use, and how much it reports.
#include <functional>
#include <string_view>

namespace terrastab {

enum class ProgressAnswer { Continue, Stop };

struct RunContext {
  // Receives every message of the call as text (progress lines end in '\r', the
  // others in '\n' or, for error texts, nothing). Empty: written to standard error,
  // as the exported operations write them.
  std::function<void(std::string_view text)> message;
  // Asked every so many rows or cells with the fraction done (0..1) of the current
  // step, or a negative value inside a step that cannot tell (a fill around one
  // sink). Answering Stop ends the call with Status::Stopped within a fraction of a
  // second; it then leaves no output. Empty: nobody is asked.
  std::function<ProgressAnswer(double fraction)> progress;
  // Told the name of each step of the call as it begins ("fill", "slope", "area",
  // "q/T", "probability", ...: the names terrastab-ops and terrastab-mpi show on
  // their progress lines), so that the fractions progress hears can be labelled;
  // then, once the step has ended whole and progress has heard 1, an empty name. A
  // step that fails or is stopped is not ended. Empty: nobody is told.
  std::function<void(std::string_view step)> step;
  // Threads of the call, its own included; 0: defaultThreadCount(). Any count gives
  // the same results.
  unsigned threads = 0;
  // The report level of the operations' messages: 0 only the errors that are
  // printed whatever the level, 1 the steps, 2 also the progress lines, 3 also a
  // line per sink found.
  int verbose = 0;
};

// TERRASTAB_THREADS when it holds a whole number of 1 or more, else the number of
// CPUs the process may run on (its affinity set: taskset, cgroups, MPI or batch
// bindings), else the machine's.
unsigned defaultThreadCount();

}  // namespace terrastab
