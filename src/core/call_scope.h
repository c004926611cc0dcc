#pragma once
// The frame of every call of the in-memory interface: the RunContext installed for
// the computations it runs (messages, progress, threads; grid/run_scope.h), and
// every failure turned into a Status, so nothing is thrown at the caller.
#include <new>
#include <stdexcept>

#include "grid/run_scope.h"
#include "grid/status.h"
#include "terrastab/core.h"

namespace terrastab::detail {

class CallScope {
 public:
  explicit CallScope(const RunContext& ctx);
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  runscope::Hooks hooks_;
  runscope::Scope scope_;
};

inline Status toStatus(GridStatus s) { return static_cast<Status>(s); }

template <class Body>
auto guarded(const RunContext& ctx, Body&& body, Status& status) noexcept -> decltype(body()) {
  using Result = decltype(body());
  try {
    if (ctx.verbose < 0) {
      status = Status::BadArgument;  // a negative level would turn the sink check into a count
      return Result{};
    }
    CallScope scope(ctx);
    return body();
  } catch (const runscope::Stopped&) {
    status = Status::Stopped;
  } catch (const std::bad_alloc&) {
    status = Status::NoMemory;
  } catch (const std::length_error&) {
    status = Status::NoMemory;
  } catch (...) {
    status = Status::Failed;
  }
  return Result{};
}

// For bodies that return a Status.
template <class Body>
Status guardedStatus(const RunContext& ctx, Body&& body) noexcept {
  Status failure = Status::Ok;
  const Status s = guarded(ctx, body, failure);
  return failure != Status::Ok ? failure : s;
}

// For bodies that return a struct with a `status` member.
template <class Body>
auto guardedResult(const RunContext& ctx, Body&& body) noexcept -> decltype(body()) {
  Status failure = Status::Ok;
  auto result = guarded(ctx, body, failure);
  if (failure != Status::Ok) {
    result = decltype(body()){};
    result.status = failure;
  }
  return result;
}

}  // namespace terrastab::detail
