// What every operation of the in-memory store runs in. An operation is its checks and changes
// over `Inner`; the frame runs, in this order, the delay hook, the fault hook, the checks that
// need no state, the state lock, the body, the release, the wake-up of a notifier and the
// landed-fault hook.
//
//   return frame_.look(reads("get_job"), [&](const Inner& inner) -> Result<ProvisioningJob> {
//     ...
//   });
//   return frame_.change(writes("enqueue_job_with_id"), body, &frame_.wake.job_enqueued);
//
// The body runs under the lock as one atomic step: it never sleeps, signals or calls the store,
// and it gives back copies, never references into the state. A body that refuses returns its
// refusal before it changes anything.
//
// Every draw of randomness happens before the lock goes: an operation draws what it needs before
// it asks for the lock, and a body that must draw again (a value that collides) draws with
// `random_bytes` or `random_uuid` under the lock it holds. Nothing draws after the release.
#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "corvel-base/clock.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/mem/core/counted_lock.hpp"
#include "corveld-store/mem/core/hooks.hpp"
#include "corveld-store/mem/core/notifier.hpp"
#include "corveld-store/mem/core/wakeups.hpp"
#include "corveld-store/mem/inner.hpp"

namespace corvel::store::mem {

/// The hooks of an operation that reads, or that may change something.
consteval Hooks reads(std::string_view operation) {
  return hooks_of(operation, false);
}
consteval Hooks writes(std::string_view operation) {
  return hooks_of(operation, true);
}

/// What a refused body may have changed before it refused (a store-wide stamp that the operation
/// replaces ahead of its checks): the checked mode copies it from the state after the body into
/// the copy from before, and compares the rest.
using RefusalMayChange = void (*)(Inner& before, const Inner& after);

/// The known case: the revision stamp.
void revision_stamp_may_change(Inner& before, const Inner& after);

/// A write's hooks, and what its refusal may leave changed; a write that names nothing converts
/// from its hooks.
///
///   frame_.change({writes("put_cn"), revision_stamp_may_change}, body);
struct Write {
  constexpr Write(const Hooks& hooks) : hooks(hooks) {}  // NOLINT(google-explicit-constructor)
  constexpr Write(const Hooks& hooks, RefusalMayChange refusal_may_change)
      : hooks(hooks), refusal_may_change(refusal_may_change) {}

  Hooks hooks;
  RefusalMayChange refusal_may_change = nullptr;
};

/// How the frame runs its bodies.
struct FrameOptions {
  /// Each change keeps a copy of the state before its body. A body that refuses and leaves the
  /// state different from the copy, or an accepted change after which an index differs from
  /// its records, is broken: `broken` hears why, and the call answers a backend error saying
  /// so. For tests; it costs a copy of the whole state per change.
  bool checked = false;
  /// By default a broken body ends the program with its text on standard error.
  std::function<void(const std::string& why)> broken;
};

/// What the read of a wait saw: the value it answers with, and whether that ends the wait.
template <class T>
struct Waited {
  T value;
  bool done = false;
};

/// A wait's read may refuse (a record that is gone) or not.
template <class T>
Result<Waited<T>> waited_of(Waited<T> seen) {
  return seen;
}
template <class T>
Result<Waited<T>> waited_of(Result<Waited<T>> seen) {
  return seen;
}

class Frame {
 public:
  Frame(Clock& clock, RandomSource random, FrameOptions options = {});

  template <class Body>
  auto look(const Hooks& hooks, Body&& body) -> std::invoke_result_t<Body&, const Inner&> {
    return look(hooks, no_check, body);
  }

  /// `check` refuses what needs no stored state (the form of an argument): after the hooks,
  /// before the lock.
  template <class Check, class Body>
    requires std::is_invocable_r_v<Result<>, Check&>
  auto look(const Hooks& hooks, Check&& check, Body&& body)
      -> std::invoke_result_t<Body&, const Inner&> {
    assert(!hooks.write);
    if (auto refused = enter(hooks)) return *std::move(refused);
    if (auto checked = check(); !checked) return std::move(checked.error());
    auto guard = state_.read();
    auto result = body(*guard);
    guard.release();
    return result;
  }

  /// `wake`, if given, is signalled when the body succeeds.
  template <class Body>
  auto change(const Write& write, Body&& body, Notifier* wake = nullptr)
      -> std::invoke_result_t<Body&, Inner&> {
    return change(write, no_check, body, wake);
  }

  template <class Check, class Body>
    requires std::is_invocable_r_v<Result<>, Check&>
  auto change(const Write& write, Check&& check, Body&& body, Notifier* wake = nullptr)
      -> std::invoke_result_t<Body&, Inner&> {
    const Hooks& hooks = write.hooks;
    assert(hooks.write);
    if (auto refused = enter(hooks)) return *std::move(refused);
    if (auto checked = check(); !checked) return std::move(checked.error());
    auto guard = state_.write();
    std::unique_ptr<Inner> before;
    if (options_.checked) before = std::make_unique<Inner>(*guard);
    auto result = body(*guard);
    const bool landed = !std::exchange(wrote_nothing_, false);
    std::optional<std::string> broken;
    if (before) broken = verify(write, std::move(*before), *guard, result.has_value());
    guard.release();
    if (broken) return broken_body(*broken);
    if (!result || !landed) return result;
    if (wake) wake->notify_all();
    if (hooks.landed) {
      if (auto unknown = hooks_.landed_fault(hooks.name)) return *std::move(unknown);
    }
    return result;
  }

  /// Blocks until a read of the state is `done` or `timeout` has passed, and answers the value
  /// last read. The deadline is fixed once on the monotonic clock, stopping at the longest
  /// duration; each round takes a ticket of `notifier` before it reads under the read lock, so
  /// a change that lands between the read and the wait ends the wait at once.
  ///
  ///   return frame_.wait_for(frame_.wake.job_enqueued, timeout, [&](const Inner& inner) {
  ///     const uint64_t seq = inner.control->job_queue_seq;
  ///     return Waited<uint64_t>{seq, seq > after_seq};
  ///   });
  template <class Read>
  auto wait_for(Notifier& notifier, Duration timeout, Read&& read)
      -> Result<decltype(waited_of(read(std::declval<const Inner&>()))->value)> {
    const Duration deadline = saturating_add(clock_.monotonic(), timeout);
    while (true) {
      const uint64_t ticket = notifier.ticket();
      auto guard = state_.read();
      auto seen = waited_of(read(*guard));
      guard.release();
      if (!seen) return std::move(seen.error());
      if (seen->done) return std::move(seen->value);
      const Duration now = clock_.monotonic();
      if (now >= deadline) return std::move(seen->value);
      if (!notifier.wait(ticket, deadline - now)) return std::move(seen->value);
    }
  }

  /// For a change's body, under the write lock: it accepts without writing anything (a repeat of
  /// a change already made), so neither the wake-up nor the landed-fault hook follows.
  void wrote_nothing() { wrote_nothing_ = true; }

  /// Wall-clock time for a body to stamp; read under the lock.
  Time now() const { return clock_.now(); }
  Clock& clock() const { return clock_; }
  /// A new version 4 uuid from the store's source of randomness.
  Uuid random_uuid() const;
  /// `count` bytes from the store's source of randomness.
  std::string random_bytes(size_t count) const { return random_(count); }

  HookTables& hooks() { return hooks_; }
  const HookTables& hooks() const { return hooks_; }
  uint64_t store_calls() const { return state_.acquisitions(); }

  /// Direct access to the state past every hook; for tests that seed or read it.
  void seed(const std::function<void(Inner&)>& edit);
  void inspect(const std::function<void(const Inner&)>& read);
  /// A copy of the whole state, taken under one read lock.
  Inner snapshot();

  Wakeups wake;

 private:
  static Result<> no_check() { return {}; }

  /// The delay and fault hooks; a refusal ends the operation before it asks for the lock.
  std::optional<Error> enter(const Hooks& hooks);

  /// The checked mode's verdict on a body, under the lock still held: why it is broken, if it is.
  std::optional<std::string> verify(const Write& write, Inner before, const Inner& after,
                                    bool accepted) const;
  Error broken_body(const std::string& why) const;

  Clock& clock_;
  RandomSource random_;
  FrameOptions options_;
  MapSeeds seeds_;
  HookTables hooks_;
  CountedLock<Inner> state_;
  /// Set by a body through `wrote_nothing`, and read and cleared under the same write lock.
  bool wrote_nothing_ = false;
};

}  // namespace corvel::store::mem
