/*
 * Keeps, by operation name, a count of calls, a delay and a fault to inject. `wait` counts a call
 * and sleeps out its delay; `fault` and `landed_fault` each use up one armed fault of their own
 * kind and turn it into an error. Each table has its own mutex, and no method holds two at once.
 */
#include "corveld-store/mem/core/hooks.hpp"

#include "corveld-store/base/store_error.hpp"

namespace corvel::store::mem {

HookTables::HookTables(MapSeeds& seeds)
    : faults_(seeds.map<decltype(faults_)>()),
      delays_(seeds.map<decltype(delays_)>()),
      call_counts_(seeds.map<decltype(call_counts_)>()) {}

void HookTables::arm(std::string_view name, uint32_t count, Fault fault) {
  const std::scoped_lock lock(faults_mutex_);
  // Arming a name again replaces its fault and whatever count was left; a count of 0 disarms it.
  faults_.insert_or_assign(std::string(name), Armed{count, fault});
}

void HookTables::delay(std::string_view name, Duration duration) {
  const std::scoped_lock lock(delays_mutex_);
  delays_.insert_or_assign(std::string(name), duration);
}

uint64_t HookTables::calls(std::string_view name) const {
  const std::scoped_lock lock(calls_mutex_);
  const auto found = call_counts_.find(name);
  return found == call_counts_.end() ? 0 : found->second;
}

// The call is counted before the sleep, so `calls` already includes one that is still being
// delayed.
void HookTables::wait(std::string_view name, Clock& clock) {
  {
    const std::scoped_lock lock(calls_mutex_);
    auto found = call_counts_.find(name);
    if (found == call_counts_.end()) found = call_counts_.emplace(std::string(name), 0).first;
    ++found->second;
  }
  // The duration is copied out so that the sleep runs with no mutex held; otherwise one delayed
  // operation would hold up the others at `delays_mutex_`.
  std::optional<Duration> armed;
  {
    const std::scoped_lock lock(delays_mutex_);
    if (const auto found = delays_.find(name); found != delays_.end()) armed = found->second;
  }
  if (armed) clock.sleep(*armed);
}

std::optional<Fault> HookTables::consume(std::string_view name, bool landed) {
  const std::scoped_lock lock(faults_mutex_);
  const auto found = faults_.find(name);
  if (found == faults_.end() || found->second.count == 0) return std::nullopt;
  // A fault asked for at the wrong point stays armed. With `CommitUnknown` armed twice, `fault`
  // returns nothing and leaves the count at 2, and the next two `landed_fault` calls use it up.
  if ((found->second.fault == Fault::CommitUnknown) != landed) return std::nullopt;
  --found->second.count;
  return found->second.fault;
}

std::optional<Error> HookTables::fault(std::string_view name) {
  const auto fault = consume(name, false);
  if (!fault) return std::nullopt;
  if (*fault == Fault::NotFound) return Error::of(StoreError{StoreError::NotFound{}});
  return Error::of(StoreError{StoreError::Backend{fmt::format("injected fault in {}", name)}});
}

std::optional<Error> HookTables::landed_fault(std::string_view name) {
  if (!consume(name, true)) return std::nullopt;
  return Error::of(
      StoreError{StoreError::Backend{fmt::format("injected unknown commit result in {}", name)}});
}

}  // namespace corvel::store::mem
