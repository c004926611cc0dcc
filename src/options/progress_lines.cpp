/*
 * Draws a run's steps as lines of marks on a stream, driven by callbacks. The constructor fills a
 * hook table with static functions and its own address, and each callback casts that address back
 * to reach the object. The state they share is ticks_: from 0 up a line is open and messages are
 * held back, at -1 they go straight to the stream. Closing a line is what releases the held text.
 */
#include "options/progress_lines.h"

#include <unistd.h>

#include <CLI/CLI.hpp>

namespace options {

namespace {
// Marks per step: one per 2.5 %, as GDAL draws them.
constexpr int kTicks = 40;
}  // namespace

void addProgressFlag(CLI::App* app, bool& progress) {
  app->add_flag("--progress", progress,
                "a line per step on standard error showing how far it is, also when standard error is not a "
                "terminal (on a terminal the lines show unless -q)");
}

bool showProgress(bool asked, bool quiet) {
  if (quiet) return false;
  return asked || isatty(fileno(stderr)) != 0;
}

ProgressLines::ProgressLines(std::FILE* out) : out_(out) {
  hooks_.message = &ProgressLines::onMessage;
  hooks_.progress = &ProgressLines::onProgress;
  hooks_.step = &ProgressLines::onStep;
  hooks_.user = this;
}

ProgressLines::~ProgressLines() { close(false); }

void ProgressLines::onMessage(void* user, const char* text, std::size_t length) {
  auto* self = static_cast<ProgressLines*>(user);
  if (self->ticks_ >= 0) {
    self->held_.append(text, length);
    return;
  }
  std::fwrite(text, 1, length, self->out_);
  std::fflush(self->out_);
}

bool ProgressLines::onProgress(void* user, double fraction) {
  auto* self = static_cast<ProgressLines*>(user);
  // Negative: the step cannot tell. Only the end of a step draws the last mark.
  if (self->ticks_ >= 0 && fraction >= 0.0) {
    // Rounded down, so 0.26 of a step gives 10 marks. The cap at 39 keeps a fraction of 1.0 from
    // drawing the 100 before the step has ended.
    const int ticks = static_cast<int>(fraction * kTicks);
    self->advance(ticks < kTicks ? ticks : kTicks - 1);
  }
  return false;
}

void ProgressLines::onStep(void* user, const char* name) {
  auto* self = static_cast<ProgressLines*>(user);
  if (name == nullptr) {
    self->advance(kTicks);
    self->close(true);
    return;
  }
  // A line still open here belongs to a step that never reported its end, so it is closed without
  // "done.".
  self->close(false);
  std::fprintf(self->out_, "%s: 0", name);
  std::fflush(self->out_);
  self->ticks_ = 0;
}

void ProgressLines::advance(int ticks) {
  // Marks only move forward: a fraction that repeats or falls back draws nothing.
  if (ticks_ < 0 || ticks <= ticks_) return;
  std::string marks;
  // Each fourth mark is a number: t = 4 writes 10 and t = 40 writes 100.
  for (int t = ticks_ + 1; t <= ticks; ++t) marks += t % 4 == 0 ? std::to_string(t / 4 * 10) : std::string(".");
  std::fputs(marks.c_str(), out_);
  std::fflush(out_);
  ticks_ = ticks;
}

void ProgressLines::close(bool done) {
  if (ticks_ >= 0) std::fputs(done ? " - done.\n" : "\n", out_);
  ticks_ = -1;
  if (!held_.empty()) std::fwrite(held_.data(), 1, held_.size(), out_);
  held_.clear();
  std::fflush(out_);
}

ProgressScope::ProgressScope(bool shown) {
  if (!shown) return;
  // The lines must exist before the scope that is given their hooks; members are destroyed in
  // reverse, so the scope ends first.
  lines_.emplace(stderr);
  scope_.emplace(lines_->hooks());
}

}  // namespace options
