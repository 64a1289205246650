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
  /// The poll gives false once this has passed since it began, after a call that said false.
  std::optional<Duration> timeout;
  /// What `Poller::stalled` allows between two signs of progress.
  std::optional<Duration> stall_limit;
  /// Whether the first call waits for a pause too.
  bool pause_first = false;
  /// Takes the place of sleeping for the interval, for a wait that something else may cut short.
  /// Its failure ends the poll.
  std::function<Result<>()> pause;
};

/// Waits for something that another party brings about, by looking again and again. What a look
/// reads, prints and decides is the caller's; a look that must judge a stall itself (to say what
/// stood still) marks its progress here and asks whether the limit has passed.
class Poller {
 public:
  Poller(Clock& clock, PollOptions options);

  /// Calls `done` and then, after each pause, again until it says true or fails. Gives false when
  /// the time-out has passed after a call that said false.
  Result<bool> until(const std::function<Result<bool>()>& done);

  /// For a caller whose own loop does the looking: pauses before its next look, or gives false
  /// once the time-out has passed.
  Result<bool> wait();

  /// Starts the stall limit again.
  void progressed();

  /// Whether more than the stall limit has passed since the poller began or last progressed.
  bool stalled() const;

 private:
  Result<> pause();

  Clock& clock_;
  PollOptions options_;
  Duration start_;
  Duration progress_at_ = start_;
};

/// `Poller::until` for a look that needs no more than the answer.
Result<bool> poll_until(Clock& clock, PollOptions options,
                        const std::function<Result<bool>()>& done);

}  // namespace corvel
