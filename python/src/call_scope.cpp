#include "call_scope.h"

namespace tspy {

namespace {

// Python's logging levels.
constexpr int kDebug = 10;
constexpr int kInfo = 20;
constexpr int kError = 40;

// Python is asked at most this often: often enough for Ctrl-C to feel immediate,
// rarely enough that taking the GIL costs nothing measurable.
constexpr std::chrono::milliseconds kAskEvery{50};

}  // namespace

CallScope::CallScope(int threads, py::object progress, int verbose)
    : threads_(threads > 0 ? static_cast<unsigned>(threads) : 0u), progress_(std::move(progress)), verbose_(verbose) {}

terrastab::RunContext CallScope::context() {
  terrastab::RunContext ctx;
  ctx.message = [this](std::string_view text) { addMessage(text); };
  ctx.progress = [this](double fraction) {
    return onProgress(this, fraction) ? terrastab::ProgressAnswer::Stop : terrastab::ProgressAnswer::Continue;
  };
  ctx.step = [this](std::string_view name) {
    const std::string text(name);
    onStep(this, name.empty() ? nullptr : text.c_str());
  };
  ctx.threads = threads_;
  ctx.verbose = verbose_;
  return ctx;
}

bool CallScope::onProgress(void* user, double fraction) {
  auto* self = static_cast<CallScope*>(user);
  if (self->error_) return true;
  const auto now = std::chrono::steady_clock::now();
  if (self->asked_ && now - self->lastAsked_ < kAskEvery) return false;
  self->asked_ = true;
  self->lastAsked_ = now;
  return self->askPython(fraction);
}

// The end of a step (a null name) is the fraction 1, heard whatever the time since
// the last report; the beginning names the step to a callable that can show it.
void CallScope::onStep(void* user, const char* name) {
  auto* self = static_cast<CallScope*>(user);
  if (self->error_ || self->progress_.is_none()) return;
  if (name == nullptr) {
    self->asked_ = true;
    self->lastAsked_ = std::chrono::steady_clock::now();
    self->askPython(1.0);
    return;
  }
  py::gil_scoped_acquire gil;
  try {
    if (py::hasattr(self->progress_, "step")) self->progress_.attr("step")(name);
  } catch (py::error_already_set& e) {
    self->error_.emplace(std::move(e));
  }
}

bool CallScope::askPython(double fraction) {
  py::gil_scoped_acquire gil;
  try {
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (!progress_.is_none()) progress_(fraction);
  } catch (py::error_already_set& e) {
    error_.emplace(std::move(e));
    return true;
  }
  return false;
}

// Pieces of text become one record per line; a line ended by '\r' is a progress
// line (DEBUG), one that starts with "Error" an ERROR, every other INFO.
void CallScope::addMessage(std::string_view text) {
  for (char c : text) {
    if (c != '\n' && c != '\r') {
      pending_.push_back(c);
      continue;
    }
    if (!pending_.empty()) {
      const int level = c == '\r' ? kDebug : pending_.rfind("Error", 0) == 0 ? kError : kInfo;
      if (level != kDebug) lastMessage_ = pending_;
      records_.emplace_back(level, std::move(pending_));
    }
    pending_.clear();
  }
}

void CallScope::finish() {
  if (!pending_.empty()) {
    const int level = pending_.rfind("Error", 0) == 0 ? kError : kInfo;
    lastMessage_ = pending_;
    records_.emplace_back(level, std::move(pending_));
    pending_.clear();
  }
  if (records_.empty()) return;
  py::object logger = py::module_::import("logging").attr("getLogger")("terrastab");
  for (const auto& [level, text] : records_) logger.attr("log")(level, "%s", text);
  records_.clear();
}

void CallScope::raiseStop() {
  if (error_) {
    py::error_already_set e = std::move(*error_);
    error_.reset();
    throw e;
  }
  // The core stopped without a Python exception behind it: treat it as Ctrl-C.
  PyErr_SetNone(PyExc_KeyboardInterrupt);
  throw py::error_already_set();
}

void checkThreads(int threads) {
  if (threads < 0) throw pybind11::value_error("threads must be 0 (the default) or more");
}

}  // namespace tspy
