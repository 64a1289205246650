#include "corvel-base/clock.hpp"

#include <thread>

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

Result<bool> poll_until(Clock& clock, PollOptions options,
                        const std::function<Result<bool>()>& done) {
  const Duration start = clock.monotonic();
  while (!TRY(done())) {
    if (options.timeout && clock.monotonic() - start >= *options.timeout) return false;
    clock.sleep(options.interval);
  }
  return true;
}

}  // namespace corvel
