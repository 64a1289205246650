// The node's reporting loop: a heartbeat every 5 seconds, and a full status document every 60
// seconds and within half a second of a change that a watcher marked.
//
// Everything runs in order on one thread: while a collection or a post is under way no tick is
// served, and timers that fell behind fire once and return to their grid, never in a burst.
// Nothing is retried; a failed post waits for the next tick.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "corvel-base/clock.hpp"
#include "corvel-base/result.hpp"
#include "corvel-record/value.hpp"
#include "corveld-cn-platform/cn_status/collector.hpp"
#include "corveld-cn-platform/cn_status/watchers.hpp"

namespace corvel::cn_platform {

/// The failure of a sink's post, as the cause of its `Error`: "transport error: MESSAGE".
struct StatusSinkError {
  std::string transport;
  std::string message() const { return "transport error: " + transport; }
};

Error status_sink_failure(std::string transport);

/// Where heartbeats and status documents go. Called from the heartbeater's thread only, one call
/// at a time.
class StatusSink {
 public:
  virtual ~StatusSink() = default;
  virtual Result<> post_heartbeat() = 0;
  virtual Result<> post_status(const record::Value& document) = 0;
};

class HeartbeatTask;

class Heartbeater {
 public:
  static constexpr Duration HEARTBEAT_INTERVAL = std::chrono::seconds(5);
  static constexpr Duration DIRTY_CHECK_INTERVAL = std::chrono::milliseconds(500);
  static constexpr Duration STATUS_INTERVAL = std::chrono::seconds(60);

  Heartbeater(std::shared_ptr<StatusSink> sink, StatusCollector collector);

  /// A copy that shares the flag, for the watchers.
  DirtyFlag dirty_flag() const { return dirty_; }
  Heartbeater&& with_dirty_flag(DirtyFlag dirty) &&;
  Heartbeater&& with_clock(Clock& clock) &&;

  /// Starts the loop on a thread of its own.
  static std::unique_ptr<HeartbeatTask> spawn(Heartbeater heartbeater);

  /// The loop itself, until `pause` says to stop. `pause` waits until the next tick is due.
  void run(const Pause& pause);

  /// One collection and one status post.
  void collect_and_post();

 private:
  std::shared_ptr<StatusSink> sink_;
  StatusCollector collector_;
  DirtyFlag dirty_;
  Clock* clock_;
};

/// The running loop. Stopping it lets the step under way finish; destroying it stops it and waits.
class HeartbeatTask {
 public:
  explicit HeartbeatTask(Heartbeater heartbeater);
  ~HeartbeatTask();

  void stop() { stop_.stop(); }
  void join();

 private:
  StopSignal stop_;
  std::thread thread_;
};

}  // namespace corvel::cn_platform
