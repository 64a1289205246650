/*
 * Supplies the real clock and a polling loop that works with any `Clock`. A `Poller` takes its
 * start time when it is built, so the time-out counts from then and not from the first look.
 */
#include "corvel-base/clock.hpp"

#include <thread>
#include <utility>

namespace corvel {
namespace {

class SystemClock final : public Clock {
 public:
  Time now() const override { return Time::now(); }
  Duration monotonic() const override {
    return std::chrono::steady_clock::now().time_since_epoch();
  }
  void sleep(Duration duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

Poller::Poller(Clock& clock, PollOptions options)
    : clock_(clock), options_(std::move(options)), start_(clock.monotonic()) {}

Result<bool> Poller::until(const std::function<Result<bool>()>& done) {
  if (options_.pause_first) TRY(pause());
  while (!TRY(done())) {
    // The time-out is checked only between looks, so `done` runs at least once even with a
    // time-out of zero, unless a first pause fails. A pause is not shortened to fit the time left.
    if (!TRY(wait())) return false;
  }
  return true;
}

Result<bool> Poller::wait() {
  if (options_.timeout && clock_.monotonic() - start_ >= *options_.timeout) return false;
  TRY(pause());
  return true;
}

void Poller::progressed() {
  progress_at_ = clock_.monotonic();
}

bool Poller::stalled() const {
  return options_.stall_limit && clock_.monotonic() - progress_at_ > *options_.stall_limit;
}

Result<> Poller::pause() {
  if (options_.pause) return options_.pause();
  clock_.sleep(options_.interval);
  return {};
}

Result<bool> poll_until(Clock& clock, PollOptions options,
                        const std::function<Result<bool>()>& done) {
  return Poller(clock, std::move(options)).until(done);
}

}  // namespace corvel
