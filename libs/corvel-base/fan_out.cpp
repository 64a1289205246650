#include "corvel-base/fan_out.hpp"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>

#include "corvel-base/unicode.hpp"

namespace corvel {
namespace {

Result<> run_one(size_t index, const std::function<void(size_t)>& task,
                 std::atomic<bool>& out_of_memory) {
  try {
    task(index);
    return {};
  } catch (const std::bad_alloc&) {
    // Not a fault of the task's own: the program is out of memory, and ends as it does anywhere.
    out_of_memory = true;
    return Error::of(TaskFailed{index, std::nullopt});
  } catch (const std::exception& thrown) {
    return Error::of(TaskFailed{index, thrown.what()});
  } catch (...) {
    return Error::of(TaskFailed{index, std::nullopt});
  }
}

}  // namespace

std::string TaskFailed::message() const {
  if (!reason) return fmt::format("task {} panicked", task);
  return fmt::format("task {} panicked with message {}", task, quote(*reason));
}

std::vector<Result<>> run_bounded(size_t count, size_t limit,
                                  const std::function<void(size_t)>& task) {
  std::vector<Result<>> endings(count);
  std::atomic<size_t> next = 0;
  std::atomic<bool> out_of_memory = false;
  const auto work = [&] {
    for (size_t index = next++; index < count; index = next++)
      endings[index] = run_one(index, task, out_of_memory);
  };

  // The calling thread is one of the workers, so the work gets done even without more threads.
  std::vector<std::jthread> others;
  try {
    while (others.size() + 1 < std::min(count, limit)) others.emplace_back(work);
  } catch (const std::system_error&) {
  }
  work();
  others.clear();
  if (out_of_memory) throw std::bad_alloc();
  return endings;
}

Result<> concurrently(std::initializer_list<std::function<void()>> tasks) {
  const auto run = [&](size_t index) { tasks.begin()[index](); };
  for (const auto& ending : run_bounded(tasks.size(), tasks.size(), run)) TRY(ending);
  return {};
}

}  // namespace corvel
