// What every operation of the in-memory store runs in. An operation is its checks and changes
// over `Inner`; the frame runs, in this order, the delay hook, the fault hook, the checks that
// need no state, the state lock, the body, the release, the wake-up of a notifier and the
// landed-fault hook.
//
//   return frame_.look(reads("get_job"), [&](const Inner& inner) -> Result<ProvisioningJob> {
//     ...
//   });
//   return frame_.change(writes("enqueue_job_with_id"), body, &frame_.job_enqueued);
//
// The body runs under the lock as one atomic step: it never sleeps, signals or calls the store,
// and it gives back copies, never references into the state. A body that refuses returns its
// refusal before it changes anything.
#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <functional>
#include <type_traits>

#include "corvel-base/clock.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/mem/core/counted_lock.hpp"
#include "corveld-store/mem/core/hooks.hpp"
#include "corveld-store/mem/core/notifier.hpp"
#include "corveld-store/mem/inner.hpp"

namespace corvel::store::mem {

/// The hooks of an operation that reads, or that may change something.
consteval Hooks reads(std::string_view operation) {
  return hooks_of(operation, false);
}
consteval Hooks writes(std::string_view operation) {
  return hooks_of(operation, true);
}

class Frame {
 public:
  Frame(Clock& clock, RandomSource random);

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
  auto change(const Hooks& hooks, Body&& body, Notifier* wake = nullptr)
      -> std::invoke_result_t<Body&, Inner&> {
    return change(hooks, no_check, body, wake);
  }

  template <class Check, class Body>
    requires std::is_invocable_r_v<Result<>, Check&>
  auto change(const Hooks& hooks, Check&& check, Body&& body, Notifier* wake = nullptr)
      -> std::invoke_result_t<Body&, Inner&> {
    assert(hooks.write);
    if (auto refused = enter(hooks)) return *std::move(refused);
    if (auto checked = check(); !checked) return std::move(checked.error());
    auto guard = state_.write();
    auto result = body(*guard);
    guard.release();
    if (!result) return result;
    if (wake) wake->notify_all();
    if (hooks.landed) {
      if (auto unknown = hooks_.landed_fault(hooks.name)) return *std::move(unknown);
    }
    return result;
  }

  /// Wall-clock time for a body to stamp; read under the lock.
  Time now() const { return clock_.now(); }
  Clock& clock() const { return clock_; }
  /// A new version 4 uuid from the store's source of randomness.
  Uuid random_uuid() const;

  HookTables& hooks() { return hooks_; }
  const HookTables& hooks() const { return hooks_; }
  uint64_t store_calls() const { return state_.acquisitions(); }

  /// Direct access to the state past every hook; for tests that seed or read it.
  void seed(const std::function<void(Inner&)>& edit);
  void inspect(const std::function<void(const Inner&)>& read);

  Notifier dns_zone_changed;
  Notifier job_enqueued;
  Notifier silo_issuer_changed;
  Notifier peer_move_appended;
  std::atomic<uint32_t> dorvafs_keyspace_clear_count = 0;

 private:
  static Result<> no_check() { return {}; }

  /// The delay and fault hooks; a refusal ends the operation before it asks for the lock.
  std::optional<Error> enter(const Hooks& hooks);

  Clock& clock_;
  RandomSource random_;
  MapSeeds seeds_;
  HookTables hooks_;
  CountedLock<Inner> state_;
};

}  // namespace corvel::store::mem
