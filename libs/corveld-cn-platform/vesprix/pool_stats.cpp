/*
 * Keeps the bookkeeping around periodic pool statistics: allowed intervals, runs of failures, the
 * age of a snapshot and the handing of snapshots to readers. `Schedule` says when a command is
 * next due, `CommandFailure` carries a failure from one run to the next, and each snapshot holds a
 * clock per command from which staleness is judged. A channel and its readers share one locked
 * slot holding the latest snapshot, which is replaced as a whole.
 */
#include "corveld-cn-platform/vesprix/pool_stats.hpp"

#include <algorithm>
#include <limits>

#include "corvel-base/log.hpp"
#include "corvel-base/number.hpp"
#include "corveld-cn-platform/vesprix/zfs_error.hpp"

namespace corvel::cn_platform {
namespace {

constexpr Logger LOG{"corveld_cn_platform::vesprix::pool_stats"};

constexpr Duration SHORTEST = std::chrono::seconds(1);
constexpr Duration LONGEST = std::chrono::seconds(86'400);

// The loops over intervals and clocks go through this list, and each value doubles as an array
// index. A command left out would have its interval unchecked and its clock unset.
constexpr Command COMMANDS[] = {Command::ZpoolList, Command::ZfsList, Command::ZpoolIostat,
                                Command::ZpoolIostatLatency};

/// Whole seconds of 0 are below the range; a fraction past 86,400 s is above it.
bool below(Duration interval) {
  return interval < SHORTEST;
}
bool above(Duration interval) {
  return interval > LONGEST;
}

double secs(Duration duration) {
  return static_cast<double>(duration.count()) / 1e9;
}

Duration saturating_times(Duration duration, uint64_t factor) {
  // A negative duration counts as 0, and a product too large stops at the longest duration instead
  // of wrapping.
  const auto count = static_cast<uint64_t>(std::max<Duration::rep>(duration.count(), 0));
  const uint64_t most = Duration::max().count();
  return Duration(static_cast<Duration::rep>(std::min(saturating_mul(count, factor), most)));
}

Duration saturating_plus(Duration a, Duration b) {
  // Compares before adding, because signed overflow is undefined. `b` must not be negative, or the
  // subtraction itself could overflow.
  return a > Duration::max() - b ? Duration::max() : a + b;
}

std::string pool_field(const std::optional<std::string>& pool) {
  // The leading space lets the log formats append this directly after another field and leaves no
  // gap when there is no pool.
  return pool ? fmt::format(" pool={}", *pool) : std::string();
}

}  // namespace

std::string_view command_name(Command command) {
  switch (command) {
    case Command::ZpoolList:
      return "zpool list";
    case Command::ZfsList:
      return "zfs list";
    case Command::ZpoolIostat:
      return "zpool iostat -v";
    case Command::ZpoolIostatLatency:
      return "zpool iostat -l";
  }
  return "zpool list";
}

PoolStatsIntervals PoolStatsIntervals::in_range() const {
  PoolStatsIntervals clamped = *this;
  for (const Command command : COMMANDS) {
    Duration& interval = clamped.of[static_cast<size_t>(command)];
    // The given value is kept to detect and log a change: half a second becomes 1 s with a
    // warning, while 60 s passes silently.
    const Duration given = interval;
    if (below(given)) interval = SHORTEST;
    if (above(given)) interval = LONGEST;
    if (interval != given) {
      LOG.warn(
          "pool stats interval out of range; using the nearest allowed command=\"{}\" "
          "given_secs={} used_secs={}",
          command_name(command), plain_decimal(secs(given)), plain_decimal(secs(interval)));
    }
  }
  return clamped;
}

Result<PoolStatsIntervals> PoolStatsIntervals::validate() const {
  // Unlike `in_range`, this changes nothing and reports only the first interval out of range.
  for (const Command command : COMMANDS) {
    const Duration interval = (*this)[command];
    if (below(interval) || above(interval)) {
      return fail("the {} interval is {}s; it must be {}s to {}s", command_name(command),
                  whole_seconds(interval), whole_seconds(SHORTEST), whole_seconds(LONGEST));
    }
  }
  return *this;
}

CommandFailure CommandFailure::after(const std::optional<CommandFailure>& previous,
                                     const Error& failure, const Clock& clock) {
  const auto* zfs = zfs_error_in(failure);
  std::string error = zfs ? zfs->message() : failure.joined();
  // Without a previous failure a new series starts at 1. Otherwise the error text is the latest,
  // but `since` stays at the start of the series and the count goes up, stopping at its maximum.
  if (!previous) return {.error = std::move(error), .since = clock.now(), .consecutive = 1};
  return {.error = std::move(error),
          .since = previous->since,
          .consecutive = saturating_add<uint32_t>(previous->consecutive, 1)};
}

void report_failure(const CommandFailure& failure, const std::optional<std::string>& pool,
                    std::string_view command) {
  // Only the first failure of a series is a warning, so a long outage does not fill the log at
  // that level.
  if (failure.consecutive == 1) {
    LOG.warn("pool stats command failed error=\"{}\"{} command=\"{}\"", failure.error,
             pool_field(pool), command);
  } else {
    LOG.debug("pool stats command still failing error=\"{}\" consecutive={}{} command=\"{}\"",
              failure.error, failure.consecutive, pool_field(pool), command);
  }
}

void recovered(const std::optional<CommandFailure>& previous,
               const std::optional<std::string>& pool, std::string_view command) {
  // With no previous failure there is nothing to recover from, so this can be called after every
  // success.
  if (!previous) return;
  LOG.info("pool stats command recovered consecutive={}{} command=\"{}\"", previous->consecutive,
           pool_field(pool), command);
}

Duration CommandClock::limit() const {
  // The fixed 30 s gives short intervals more slack, and the two terms meet at 30 s: an interval
  // of 10 s allows 50 s, one of 60 s allows 180 s.
  return std::max(saturating_plus(saturating_times(interval, 2), std::chrono::seconds(30)),
                  saturating_times(interval, 3));
}

PoolSnapshot PoolSnapshot::make(const Clock& clock, Duration interval, std::vector<PoolStats> pools,
                                std::optional<CommandFailure> list_failure) {
  PoolStatsIntervals same;
  same.of.fill(interval);
  return with_intervals(clock, same, std::move(pools), std::move(list_failure));
}

PoolSnapshot PoolSnapshot::with_intervals(const Clock& clock, const PoolStatsIntervals& intervals,
                                          std::vector<PoolStats> pools,
                                          std::optional<CommandFailure> list_failure) {
  PoolSnapshot snapshot{.pools = std::move(pools), .list_failure = std::move(list_failure)};
  for (const Command command : COMMANDS) {
    // Every clock starts at the present moment, so a new snapshot counts as fresh for all
    // commands.
    snapshot.clocks[static_cast<size_t>(command)] = {.refreshed_at = clock.monotonic(),
                                                     .interval = intervals[command]};
  }
  return snapshot;
}

const PoolStats* PoolSnapshot::pool(std::string_view name) const {
  const auto found = std::ranges::find(pools, name, &PoolStats::name);
  // The pointer leads into this snapshot's `pools` and is valid only while they are.
  return found == pools.end() ? nullptr : &*found;
}

std::vector<PoolFailure> PoolSnapshot::failures() const {
  std::vector<PoolFailure> failures;
  const auto add = [&](const std::optional<std::string>& pool, Command command,
                       const std::optional<CommandFailure>& failure) {
    if (failure) failures.push_back({pool, std::string(command_name(command)), *failure});
  };
  // The list failure belongs to no single pool and comes first; the others follow in pool order.
  add(std::nullopt, Command::ZpoolList, list_failure);
  for (const auto& pool : pools) {
    add(pool.name, Command::ZfsList, pool.zfs_list_failure);
    add(pool.name, Command::ZpoolIostat, pool.iostat_failure);
    add(pool.name, Command::ZpoolIostatLatency, pool.latency_failure);
  }
  return failures;
}

Duration PoolSnapshot::stale_after() const {
  // The tightest limit counts: with limits of 50 s and 180 s this is 50 s.
  return std::ranges::min(clocks, {}, &CommandClock::limit).limit();
}

bool PoolSnapshot::is_stale(const Clock& clock) const {
  const Duration now = clock.monotonic();
  // One overdue command makes the whole snapshot stale, each judged by its own limit; an age
  // exactly at the limit is still fresh.
  return std::ranges::any_of(
      clocks, [&](const CommandClock& c) { return now - c.refreshed_at > c.limit(); });
}

void Unreaped::keep(const std::optional<std::string>& pool, std::optional<RunHandle> run) {
  // One handle is held per pool, no pool being a key of its own; a new handle replaces the old
  // one, and an empty `run` changes nothing.
  if (run) runs_.insert_or_assign(pool, std::move(*run));
}

Result<> Unreaped::blocks(Command command, const std::optional<std::string>& pool) {
  // Finished runs must be dropped first, or a pool would stay blocked after its run had ended.
  // `command` serves only to name the error.
  std::erase_if(runs_, [](const auto& entry) { return entry.second.finished(); });
  if (runs_.contains(pool)) {
    return zfs_failure(ZfsError::NotRun{std::string(command_name(command))});
  }
  return {};
}

Schedule Schedule::make(const Clock& clock, Duration interval) {
  return {.interval = interval, .next_due = clock.monotonic() + interval};
}

void Schedule::finished(Duration ended) {
  // Steps from the due time, not from the end of the run, so the rhythm does not drift. With an
  // interval of 10 and a run due at 100, ending at 103 gives 110; ending at 125 skips the missed
  // turns and gives 135.
  next_due += interval;
  if (next_due <= ended) next_due = ended + interval;
}

PoolStatsChannel::PoolStatsChannel(std::shared_ptr<const PoolSnapshot> first)
    : slot_(std::make_shared<Slot>()) {
  slot_->latest = std::move(first);
}

void PoolStatsChannel::publish(std::shared_ptr<const PoolSnapshot> snapshot) {
  std::shared_ptr<const PoolSnapshot> replaced;
  {
    const std::lock_guard held(slot_->lock);
    // Only pointers change hands under the lock, so readers wait briefly.
    replaced = std::exchange(slot_->latest, std::move(snapshot));
  }
  // The old snapshot, if this was its last holder, is freed outside the lock.
}

PoolStatsReader PoolStatsChannel::reader() const {
  // The reader gets the same slot, so it sees snapshots published later.
  return PoolStatsReader(slot_);
}

std::shared_ptr<const PoolSnapshot> PoolStatsReader::latest() const {
  // The lock covers copying the pointer. The caller then shares ownership, so its snapshot
  // outlives any later `publish`.
  const std::lock_guard held(slot_->lock);
  return slot_->latest;
}

}  // namespace corvel::cn_platform
