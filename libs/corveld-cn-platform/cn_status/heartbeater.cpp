/*
 * Drives heartbeats, periodic status documents and change-driven ones from a single loop over
 * three tickers. Each pass serves at most one due ticker, then asks `pause` whether to go on; with
 * nothing due it sleeps until the nearest tick. `HeartbeatTask` runs the loop on its own thread
 * and ends it through the stop signal behind that `pause`.
 */
#include "corveld-cn-platform/cn_status/heartbeater.hpp"

#include <algorithm>
#include <array>

#include "corvel-base/log.hpp"

namespace corvel::cn_platform {
namespace {

constexpr Logger LOG{"corveld_cn_platform::cn_status::heartbeater"};

/// Ticks on the grid start + k × period; one that fell behind fires once and skips the rest.
class Ticker {
 public:
  // The first tick is due at `start` itself, not one period later.
  Ticker(Duration start, Duration period) : start_(start), period_(period), next_(start) {}

  Duration next() const { return next_; }
  bool due(Duration now) const { return now >= next_; }

  // With a start of 0 s and a period of 5 s, consuming at 12 s gives 2 periods passed and the next
  // tick at 15 s; the one missed at 10 s is not made up.
  void consume(Duration now) {
    const auto passed = (now - start_) / period_;
    next_ = start_ + (passed + 1) * period_;
  }

 private:
  Duration start_;
  Duration period_;
  Duration next_;
};

}  // namespace

Error status_sink_failure(std::string transport) {
  return Error::of(StatusSinkError{std::move(transport)});
}

Heartbeater::Heartbeater(std::shared_ptr<StatusSink> sink, StatusCollector collector)
    : sink_(std::move(sink)), collector_(std::move(collector)), clock_(&system_clock()) {}

Heartbeater&& Heartbeater::with_dirty_flag(DirtyFlag dirty) && {
  dirty_ = std::move(dirty);
  return std::move(*this);
}

Heartbeater&& Heartbeater::with_clock(Clock& clock) && {
  // Only the address is kept, so the clock must outlive the loop.
  clock_ = &clock;
  return std::move(*this);
}

void Heartbeater::collect_and_post() {
  const auto document = collector_.collect();
  if (auto posted = sink_->post_status(document); !posted) {
    LOG.warn("failed to post status error=\"{}\"", posted.error().joined());
  }
}

void Heartbeater::run(const Pause& pause) {
  // The values index `tickers`, so their order must match the array's.
  enum Event { Heartbeat, Status, DirtyCheck };
  const Duration start = clock_->monotonic();
  std::array<Ticker, 3> tickers{Ticker(start, HEARTBEAT_INTERVAL), Ticker(start, STATUS_INTERVAL),
                                Ticker(start, DIRTY_CHECK_INTERVAL)};
  // The first periodic post falls one period after the start; the mark posts at once instead.
  tickers[Status].consume(start);
  dirty_.mark();

  size_t first = 0;
  while (true) {
    const Duration now = clock_->monotonic();
    // No event has priority: each pass looks first at the one after the last pass's first.
    first = (first + 1) % tickers.size();
    std::optional<Event> ready;
    for (size_t i = 0; i < tickers.size() && !ready; ++i) {
      const auto event = static_cast<Event>((first + i) % tickers.size());
      if (tickers[event].due(now)) ready = event;
    }
    if (!ready) {
      const auto next = std::ranges::min(tickers, {}, &Ticker::next).next();
      if (!pause(next - now)) break;
      continue;
    }
    tickers[*ready].consume(now);
    switch (*ready) {
      case Heartbeat:
        if (auto posted = sink_->post_heartbeat(); !posted) {
          LOG.warn("failed to post heartbeat error=\"{}\"", posted.error().joined());
        }
        break;
      case Status:
        // The mark is cleared before collecting, so a change during the collection marks again and
        // is posted by a later check. Clearing it afterwards would lose that change.
        dirty_.take();
        collect_and_post();
        break;
      case DirtyCheck:
        if (dirty_.take()) collect_and_post();
        break;
    }
    // A zero pause only asks whether to stop, so a stop is noticed even when ticks are constantly
    // due.
    if (!pause(Duration::zero())) break;
  }
  LOG.info("heartbeater shutting down");
}

std::unique_ptr<HeartbeatTask> Heartbeater::spawn(Heartbeater heartbeater) {
  return std::make_unique<HeartbeatTask>(std::move(heartbeater));
}

// `stop_` is declared before `thread_` and so exists before the thread can use it.
HeartbeatTask::HeartbeatTask(Heartbeater heartbeater)
    : thread_([this, heartbeater = std::move(heartbeater)]() mutable {
        heartbeater.run([this](Duration wait) {
          return wait <= Duration::zero() ? !stop_.stopped() : stop_.wait_for(wait);
        });
      }) {}

HeartbeatTask::~HeartbeatTask() {
  stop();
  join();
}

void HeartbeatTask::join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace corvel::cn_platform
