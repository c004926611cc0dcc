#pragma once
// What one call of the in-memory interface (src/core) sets for the computations it
// runs on the calling thread: where their messages go, whom they ask about progress
// (who may also stop the work), and how many threads the splits of the work may use.
//
// The setting lives in a thread-local pointer for as long as a Scope object of the
// call lives, so two calls on two threads each see their own, and nothing outlives
// the call. Outside any scope (every exported operation, the programs) messages go
// to standard error as they always have, nobody is asked about progress, and the
// process-wide thread setting of parallel.h applies.
//
// Everything is printed by the thread that made the call (see parallel.h), which is
// the one that holds the scope.
#include <cstddef>

namespace runscope {

struct Hooks {
  // Receives every message text, verbatim; null: standard error.
  void (*message)(void* user, const char* text, std::size_t length) = nullptr;
  // Asked now and then with the fraction done (0..1) of the current step, or a
  // negative value where the step cannot tell; true asks the computation to stop.
  // Null: never asked.
  bool (*progress)(void* user, double fraction) = nullptr;
  // Told the name of each step of the run as it begins (grid/run_steps.h), and
  // null once it has ended whole, after the progress callback heard 1. A step that
  // fails is not ended: the run stops there. Null: nobody is told.
  void (*step)(void* user, const char* name) = nullptr;
  void* user = nullptr;
  // Threads for the splits of this call (the calling thread included); 0: the
  // process-wide setting.
  unsigned threads = 0;
};

// Installs `hooks` for the calling thread until destroyed (scopes nest; the outer
// one returns). The hooks must outlive the scope.
class Scope {
 public:
  explicit Scope(const Hooks& hooks);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  const Hooks* previous_;
};

// The hooks of the calling thread, or null outside any scope.
const Hooks* current();

// A message: to the scope's sink, or to standard error.
void write(const char* text);
void writef(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Thrown by checkpoint when the progress callback asks to stop. Only a call that
// installed a progress callback can see it; it catches it and reports the stop.
struct Stopped {};

// Asks the scope's progress callback, if any, and throws Stopped when it answers
// stop. Cheap without a callback: the loops call it every so many rows or cells.
void checkpoint(double fraction);

// A part of the current step, from the fraction `from` of it to `to`, for as long
// as it lives: the checkpoints inside report their fraction of the part as that
// share of the step, so a step made of a quick scan and a long computation advances
// its line through the computation too. Parts nest (a part of a part).
class Part {
 public:
  Part(double from, double to);
  ~Part();
  Part(const Part&) = delete;
  Part& operator=(const Part&) = delete;

  // The step's fraction at `fraction` of this part.
  double ofStep(double fraction) const { return from_ + fraction * (to_ - from_); }

 private:
  const Part* previous_;
  double from_;
  double to_;
};

// A step of the run begins: the scope's step hook, if any, hears its name. The
// fractions of the checkpoints that follow are this step's.
void beginStep(const char* name);
// The step begun last has ended whole: the progress callback hears 1 (and may ask
// to stop, as at a checkpoint), then the step hook hears null.
void endStep();

}  // namespace runscope
