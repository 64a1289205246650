// The one way to overlap work: a bounded number of threads that have all ended on return.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <vector>

#include "corvel-base/result.hpp"

namespace corvel {

/// The cause of a task that threw instead of returning its result.
struct TaskFailed {
  size_t task;
  std::optional<std::string> reason;

  std::string message() const;
};

/// Runs `task(0)` to `task(count - 1)`, started in that order, at most `limit` at a time. Gives
/// one entry per task: the `TaskFailed` error if it threw. A task that ran out of memory makes it
/// throw `std::bad_alloc` on the calling thread, once every task has ended.
std::vector<Result<>> run_bounded(size_t count, size_t limit,
                                  const std::function<void(size_t)>& task);

/// Runs the tasks side by side. They hand back their results through what they capture.
Result<> concurrently(std::initializer_list<std::function<void()>> tasks);

/// Calls `work`, which returns a `Result`, for every item, at most `limit` at a time, and gives
/// the results in the order of the items.
template <class Items, class Work>
auto fan_out(const Items& items, size_t limit, Work work) {
  using Outcome = decltype(work(items[0]));
  std::vector<std::optional<Outcome>> slots(items.size());
  auto endings =
      run_bounded(items.size(), limit, [&](size_t i) { slots[i].emplace(work(items[i])); });

  std::vector<Outcome> outcomes;
  outcomes.reserve(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    outcomes.push_back(slots[i] ? std::move(*slots[i]) : Outcome(endings[i].error()));
  }
  return outcomes;
}

}  // namespace corvel
