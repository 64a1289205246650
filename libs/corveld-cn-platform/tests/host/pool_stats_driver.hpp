// A small driver of the pool statistics for the tests: it strings the building blocks together
// the way a node service would, one command at a time, each run on a thread of its own.
//
// How long a run may take is the test's to say: once a run has started, `patience` is asked
// whether to wait for its end (it may call `wait_for_end` first) or to abandon it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "corvel-base/clock.hpp"
#include "corveld-cn-platform/vesprix/pool_stats.hpp"
#include "corveld-cn-platform/vesprix/zfs.hpp"

namespace corvel::cn_platform::testing {

using Patience = std::function<bool(Command, const std::optional<std::string>& pool,
                                    const std::function<void()>& wait_for_end)>;

class PoolStatsDriver {
 public:
  PoolStatsDriver(const PoolSource& source, Clock& clock, const PoolStatsIntervals& intervals,
                  Patience patience);
  ~PoolStatsDriver();

  /// Runs every command that is due, then publishes a new snapshot.
  void round();

  PoolStatsReader reader() const { return channel_.reader(); }

  /// Until the thread of every run abandoned so far has ended.
  void wait_for_abandoned();

  /// A run abandoned at the test's word is reported with this limit.
  static constexpr Duration LIMIT = std::chrono::seconds(30);

 private:
  template <class T, class Op>
  Result<T> run(Command command, const std::optional<std::string>& pool, Op op);

  /// Stores a run's outcome in `slot`, logging as the building blocks say.
  template <class T>
  std::optional<T> settle(Result<T> outcome, std::optional<CommandFailure>& slot,
                          const std::optional<std::string>& pool, Command command);

  bool due(Command command);

  const PoolSource& source_;
  Clock& clock_;
  PoolStatsIntervals intervals_;
  Patience patience_;
  std::array<Schedule, COMMAND_COUNT> schedules_;
  Unreaped unreaped_;
  std::vector<RunHandle> abandoned_;
  std::optional<CommandFailure> list_failure_;
  std::map<std::string, PoolStats> pools_;
  PoolStatsChannel channel_;
};

}  // namespace corvel::cn_platform::testing
