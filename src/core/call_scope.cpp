/*
 * Translates a RunContext into the plain function pointers and user pointer that the computations
 * call, and keeps them installed while a CallScope lives.
 */
#include "core/call_scope.h"

#include <string_view>

#include "grid/parallel.h"

namespace terrastab::detail {

namespace {

void forwardMessage(void* user, const char* text, std::size_t length) {
  static_cast<const RunContext*>(user)->message(std::string_view(text, length));
}

bool askProgress(void* user, double fraction) {
  // True asks the computation to stop.
  return static_cast<const RunContext*>(user)->progress(fraction) == ProgressAnswer::Stop;
}

void tellStep(void* user, const char* name) {
  static_cast<const RunContext*>(user)->step(name != nullptr ? std::string_view(name) : std::string_view());
}

runscope::Hooks hooksOf(const RunContext& ctx) {
  runscope::Hooks h;
  // The context is borrowed, not copied, so it must outlive the scope; the forwarders cast it back
  // to const.
  h.user = const_cast<RunContext*>(&ctx);
  if (ctx.message) h.message = forwardMessage;
  if (ctx.progress) h.progress = askProgress;
  if (ctx.step) h.step = tellStep;
  // A thread count of 0 means as many as there are available CPUs.
  h.threads = ctx.threads != 0 ? ctx.threads : parallel::availableCpus();
  return h;
}

}  // namespace

// hooks_ is declared before scope_, so it is filled before scope_ receives it.
CallScope::CallScope(const RunContext& ctx) : hooks_(hooksOf(ctx)), scope_(hooks_) {}

}  // namespace terrastab

unsigned terrastab::defaultThreadCount() { return parallel::availableCpus(); }
