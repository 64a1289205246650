// The passing of time behind one seam, so that a test can run a twenty-minute wait at once.
#pragma once

#include <atomic>
#include <functional>
#include <optional>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"

namespace corvel {

class Clock {
 public:
  virtual ~Clock() = default;

  virtual Time now() const = 0;

  /// Time since some fixed moment; it never goes back. For deadlines and elapsed times.
  virtual Duration monotonic() const = 0;

  virtual void sleep(Duration duration) = 0;
};

Clock& system_clock();

/// Stands still until somebody sleeps, and then jumps ahead without waiting.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(Time start = {}) : start_(start) {}

  Time now() const override { return start_ + monotonic(); }
  Duration monotonic() const override { return Duration(elapsed_); }
  void sleep(Duration duration) override { elapsed_ += duration.count(); }

 private:
  Time start_;
  std::atomic<Duration::rep> elapsed_ = 0;
};

struct PollOptions {
  Duration interval;
  std::optional<Duration> timeout;
};

/// Calls `done` at once and after every interval until it says true or fails. Gives false when the
/// time-out has passed after a call that said false.
Result<bool> poll_until(Clock& clock, PollOptions options,
                        const std::function<Result<bool>()>& done);

}  // namespace corvel
