// The building blocks of the pool statistics, which a schedule of their own keeps fresh apart from
// the status collection that reads them.
//
// Four commands feed them, each on its own interval: "zpool list" (host-wide) and, per pool,
// "zfs list", "zpool iostat -v" and "zpool iostat -l", run through a `PoolSource` with a `GiveUp`.
// Their results are gathered into an immutable `PoolSnapshot`, published whole on a
// `PoolStatsChannel` and taken by readers through a `PoolStatsReader`.
//
// What a driver of the schedule does with them: it checks the intervals first (`validate`) or
// clamps them (`in_range`); keeps one `Schedule` per command and runs a command once it is due,
// calling `finished` with the instant the run ended; asks `Unreaped::blocks` before each run and
// counts a refusal as that run's failure; abandons a run by pulling its trigger and hands the
// handle of a run whose thread has not yet ended to `Unreaped::keep`; after a failed run stores
// `CommandFailure::after` of the previous record and calls `report_failure`; after a good one calls
// `recovered` and clears the record; and publishes each new snapshot whole.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/clock.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corveld-cn-platform/vesprix/zfs_tables.hpp"

namespace corvel::cn_platform {

enum class Command { ZpoolList, ZfsList, ZpoolIostat, ZpoolIostatLatency };
inline constexpr size_t COMMAND_COUNT = 4;

/// "zpool list", "zfs list", "zpool iostat -v" or "zpool iostat -l": the label of logs, failure
/// records and errors, not the command line.
std::string_view command_name(Command command);

/// One interval a command, in `Command` order. Each may lie from 1 s to 86,400 s inclusive.
struct PoolStatsIntervals {
  std::array<Duration, COMMAND_COUNT> of{};

  Duration operator[](Command command) const { return of[static_cast<size_t>(command)]; }

  /// Each interval moved into the range, with one warning for each that had to move.
  PoolStatsIntervals in_range() const;

  /// "the zfs list interval is 0s; it must be 1s to 86400s" for the first out of range.
  Result<PoolStatsIntervals> validate() const;
};

/// The state of one command that keeps failing, for one pool or host-wide.
struct CommandFailure {
  std::string error;         ///< the message of the latest failed run
  Time since;                ///< the first failure of the unbroken series
  uint32_t consecutive = 1;  ///< failed runs in a row; stays at the largest instead of wrapping

  /// The record after one more failure: `since` kept from `previous`, or now when there is none.
  static CommandFailure after(const std::optional<CommandFailure>& previous, const Error& failure,
                              const Clock& clock);
};

/// One event at warning level for the first failure of a series, then at debug level.
void report_failure(const CommandFailure& failure, const std::optional<std::string>& pool,
                    std::string_view command);

/// One event at info level when a run succeeds after `previous` failures; nothing without them.
void recovered(const std::optional<CommandFailure>& previous,
               const std::optional<std::string>& pool, std::string_view command);

struct CommandClock {
  Duration refreshed_at{};  ///< on the monotonic clock, from when the data counts as fresh
  Duration interval{};

  /// How long the data may stay unrefreshed: the larger of twice the interval plus 30 s and
  /// three times the interval, stopping at the largest duration.
  Duration limit() const;
};

struct PoolStats {
  std::string name;
  ZfsRow list_row;  ///< name, size, allocated, free, cap, health, altroot
  std::optional<ZfsRow> root_dataset_row;
  std::optional<ZfsRow> paired_row;
  std::optional<PoolLatency> latency;
  std::optional<std::vector<PoolIostatRow>> iostat_rows;
  std::optional<CommandFailure> zfs_list_failure;
  std::optional<CommandFailure> iostat_failure;
  std::optional<CommandFailure> latency_failure;
};

/// One failure as it is reported; no pool for "zpool list".
struct PoolFailure {
  std::optional<std::string> pool;
  std::string command;
  CommandFailure failure;
};

/// What one publication says. Never changed once published.
struct PoolSnapshot {
  std::vector<PoolStats> pools;
  std::optional<CommandFailure> list_failure;
  std::array<CommandClock, COMMAND_COUNT> clocks{};

  /// Every clock refreshed now, with this interval.
  static PoolSnapshot make(const Clock& clock, Duration interval, std::vector<PoolStats> pools,
                           std::optional<CommandFailure> list_failure);
  /// Every clock refreshed now, each with its command's interval.
  static PoolSnapshot with_intervals(const Clock& clock, const PoolStatsIntervals& intervals,
                                     std::vector<PoolStats> pools,
                                     std::optional<CommandFailure> list_failure);

  const PoolStats* pool(std::string_view name) const;

  /// "zpool list" first, then each pool's "zfs list", "zpool iostat -v" and "zpool iostat -l".
  std::vector<PoolFailure> failures() const;

  /// The smallest limit of the four clocks.
  Duration stale_after() const;

  /// Whether some clock has gone unrefreshed for longer than its limit.
  bool is_stale(const Clock& clock) const;
};

/// Tells whether the thread of a run has ended. Holding it keeps nothing running.
class RunHandle {
 public:
  RunHandle() : ended_(std::make_shared<std::atomic<bool>>(false)) {}

  bool finished() const { return ended_->load(); }

  /// Called by the run's thread as its very last act.
  void finish() const {
    ended_->store(true);
    ended_->notify_all();
  }

  /// Blocks until the run's thread has ended.
  void wait() const { ended_->wait(false); }

 private:
  std::shared_ptr<std::atomic<bool>> ended_;
};

/// The abandoned runs whose killed child has not yet been reaped, one a pool (none for the
/// host-wide command). While one stands, every command on its pool is refused.
class Unreaped {
 public:
  void keep(const std::optional<std::string>& pool, std::optional<RunHandle> run);

  /// `NotRun` naming the command while a run on the pool has not ended; first forgets every run
  /// that has.
  Result<> blocks(Command command, const std::optional<std::string>& pool);

 private:
  std::map<std::optional<std::string>, RunHandle> runs_;
};

/// When a command is next due. Missed due times are skipped, never made up in a burst.
struct Schedule {
  Duration interval;
  Duration next_due;  ///< on the monotonic clock

  /// First due one interval from now.
  static Schedule make(const Clock& clock, Duration interval);

  /// One interval on; or one interval after `ended` when the run overran its slot.
  void finished(Duration ended);
};

class PoolStatsReader;

/// The writing end: the latest snapshot, replaced whole.
class PoolStatsChannel {
 public:
  explicit PoolStatsChannel(std::shared_ptr<const PoolSnapshot> first);

  void publish(std::shared_ptr<const PoolSnapshot> snapshot);
  PoolStatsReader reader() const;

 private:
  friend class PoolStatsReader;
  struct Slot {
    std::mutex lock;
    std::shared_ptr<const PoolSnapshot> latest;
  };
  std::shared_ptr<Slot> slot_;
};

/// The reading end. `latest` never waits for a new value; the lock is held only to take a
/// reference.
class PoolStatsReader {
 public:
  std::shared_ptr<const PoolSnapshot> latest() const;

 private:
  friend class PoolStatsChannel;
  explicit PoolStatsReader(std::shared_ptr<PoolStatsChannel::Slot> slot) : slot_(std::move(slot)) {}
  std::shared_ptr<PoolStatsChannel::Slot> slot_;
};

}  // namespace corvel::cn_platform
