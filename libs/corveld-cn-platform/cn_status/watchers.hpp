// What tells the node's status reporter that something on the host has changed.
//
// Watchers only raise a `DirtyFlag`; they never look at what changed. The heartbeater takes the
// flag on its frequent checks and posts a fresh status when it was set.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "corvel-base/file.hpp"
#include "corvel-base/process.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"

namespace corvel::cn_platform {

/// One pending wake-up at most: a signal that nobody waits for is kept, a second one is not.
class Wakeup {
 public:
  void signal();
  /// Returns once a signal is pending, and takes it.
  void wait();
  /// The same, or false once `limit` has passed without one.
  bool wait_for(Duration limit);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool pending_ = false;
};

/// Says that something changed since the last take. Copies share one flag; lock-free to mark,
/// from any thread.
class DirtyFlag {
 public:
  DirtyFlag();

  void mark() const;
  /// Whether anything was marked since the previous take, clearing it in the same step.
  bool take() const;
  Wakeup& wakeup() const { return state_->wakeup; }

 private:
  struct State {
    std::atomic<bool> changed = false;
    Wakeup wakeup;
  };
  std::shared_ptr<State> state_;
};

/// Ends a background task: its waits return false from the moment it is stopped.
class StopSignal {
 public:
  void stop();
  bool stopped() const;
  /// Waits this long, or less when stopped; false when stopped.
  bool wait_for(Duration duration);

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool stopped_ = false;
};

/// Waits between two looks: true to go on, false when the task is to end.
using Pause = std::function<bool(Duration)>;

/// Polls the zone configurations in /etc/zones (the folder and its direct entries, by their
/// metadata) every 30 seconds and marks the flag on every change. Dropping it stops the polls.
class ZoneConfigWatcher {
 public:
  static constexpr Duration POLL_INTERVAL = std::chrono::seconds(30);

  static Result<std::unique_ptr<ZoneConfigWatcher>> spawn(DirtyFlag dirty);
  /// `pause` stands for the poll interval; without one the thread sleeps it.
  static Result<std::unique_ptr<ZoneConfigWatcher>> spawn_watching(DirtyFlag dirty, Path path,
                                                                   Pause pause = {});
  ~ZoneConfigWatcher();

  const Path& path() const { return path_; }

 private:
  ZoneConfigWatcher(Path path) : path_(std::move(path)) {}

  Path path_;
  StopSignal stop_;
  std::thread thread_;
};

/// Keeps `zoneevent -i talvor` running and marks the flag for every line it prints; a tool that
/// stops, or cannot be started, is started again 30 seconds later. A tool that has run for a day is
/// stopped and started again at once, and the flag is marked, once it runs again, for what it may
/// have missed meanwhile.
class ZoneeventWatcher {
 public:
  static constexpr Duration RESTART_DELAY = std::chrono::seconds(30);
  static constexpr Duration WATCH_SPAN = std::chrono::hours(24);

  static std::unique_ptr<ZoneeventWatcher> spawn(DirtyFlag dirty);
  /// `pause` stands for the restart delay; without one the thread sleeps it.
  static std::unique_ptr<ZoneeventWatcher> spawn_with_bin(DirtyFlag dirty, Path bin,
                                                          Pause pause = {});

  /// Kills a running child and ends the task; the destructor waits for it.
  void cancel();
  ~ZoneeventWatcher();

 private:
  ZoneeventWatcher() = default;
  void run(const DirtyFlag& dirty, const Path& bin, const Pause& pause);

  StopSignal stop_;
  std::mutex lock_;
  std::optional<CancelToken> child_;  ///< the running child's, so that a cancel reaches it
  std::thread thread_;
};

}  // namespace corvel::cn_platform
