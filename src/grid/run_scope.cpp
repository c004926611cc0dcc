/*
 * Routes messages, progress and step names to the hooks the calling thread has installed. Scope
 * and Part each save the thread's current pointer and put it back on destruction, so they must end
 * in the reverse order of their creation. checkpoint and endStep turn a callback's request to stop
 * into the exception Stopped.
 */
#include "grid/run_scope.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace runscope {

namespace {
thread_local const Hooks* active = nullptr;
thread_local const Part* activePart = nullptr;
}  // namespace

Scope::Scope(const Hooks& hooks) : previous_(active) { active = &hooks; }
Scope::~Scope() { active = previous_; }

const Hooks* current() { return active; }

void write(const char* text) {
  if (text == nullptr) return;
  const Hooks* h = active;
  if (h == nullptr || h->message == nullptr) {
    std::fputs(text, stderr);
    return;
  }
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  h->message(h->user, text, n);
}

void writef(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const Hooks* h = active;
  if (h == nullptr || h->message == nullptr) {
    std::vfprintf(stderr, format, args);
    va_end(args);
    return;
  }
  char small[256];
  // The first vsnprintf uses up args, so a copy is kept for a second pass with a larger buffer.
  std::va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  // n leaves out the terminating null: 255 characters fit in small, 256 do not.
  if (static_cast<std::size_t>(n) < sizeof small) {
    va_end(again);
    h->message(h->user, small, static_cast<std::size_t>(n));
    return;
  }
  std::vector<char> big(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), format, again);
  va_end(again);
  h->message(h->user, big.data(), static_cast<std::size_t>(n));
}

// Both ends are converted to fractions of the step while activePart is still the enclosing part.
// Inside Part(0.2, 1.0), a Part(0.5, 1.0) covers 0.6 to 1.0, and its checkpoint(0.5) reports 0.8.
Part::Part(double from, double to)
    : previous_(activePart),
      from_(activePart != nullptr ? activePart->ofStep(from) : from),
      to_(activePart != nullptr ? activePart->ofStep(to) : to) {
  activePart = this;
}

Part::~Part() { activePart = previous_; }

void checkpoint(double fraction) {
  const Hooks* h = active;
  if (h == nullptr || h->progress == nullptr) return;
  // A negative fraction (cannot tell) stays what it is.
  if (activePart != nullptr && fraction >= 0.0) fraction = activePart->ofStep(fraction > 1.0 ? 1.0 : fraction);
  if (h->progress(h->user, fraction > 1.0 ? 1.0 : fraction)) throw Stopped{};
}

void beginStep(const char* name) {
  const Hooks* h = active;
  if (h != nullptr && h->step != nullptr) h->step(h->user, name);
}

void endStep() {
  const Hooks* h = active;
  if (h == nullptr) return;
  // Reports 1 for the step as a whole, not scaled by a part. A stop here throws before the step
  // hook hears null, so the step stays unended.
  if (h->progress != nullptr && h->progress(h->user, 1.0)) throw Stopped{};
  if (h->step != nullptr) h->step(h->user, nullptr);
}

}  // namespace runscope
