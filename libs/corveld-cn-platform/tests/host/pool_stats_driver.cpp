/*
 * Runs the due pool commands one after another, each on a detached thread, while round() waits or
 * gives up as the test's `patience` says. An outcome goes from run() through settle(), which keeps
 * the failure slot up to date, into `pools_`, and each round ends by publishing a copy of those
 * records. A failed command leaves the last good data in place beside its failure. The records
 * have no lock: they are touched on the caller's thread, and a command's thread hands back its
 * result through a promise.
 */
#include "pool_stats_driver.hpp"

#include <future>
#include <thread>

namespace corvel::cn_platform::testing {

// `intervals_` is declared before `channel_` and so is ready when the first snapshot is built from
// it. That snapshot has no pools, which gives readers something to read before the first round.
PoolStatsDriver::PoolStatsDriver(const PoolSource& source, Clock& clock,
                                 const PoolStatsIntervals& intervals, Patience patience)
    : source_(source),
      clock_(clock),
      intervals_(intervals.validate().value()),
      patience_(std::move(patience)),
      channel_(std::make_shared<PoolSnapshot>(
          PoolSnapshot::with_intervals(clock, intervals_, {}, std::nullopt))) {
  for (size_t i = 0; i < COMMAND_COUNT; ++i) {
    // Every command is due at the first round.
    schedules_[i] = {.interval = intervals_.of[i], .next_due = clock.monotonic()};
  }
}

PoolStatsDriver::~PoolStatsDriver() {
  // Abandoned threads still call `source_` through `this`, so the driver can't be destroyed before
  // they end.
  wait_for_abandoned();
}

void PoolStatsDriver::wait_for_abandoned() {
  for (const auto& run : abandoned_) run.wait();
  abandoned_.clear();
}

template <class T, class Op>
Result<T> PoolStatsDriver::run(Command command, const std::optional<std::string>& pool, Op op) {
  // Returns early, without starting a thread, when an earlier run that was given up and has not
  // ended blocks this command for this pool.
  TRY(unreaped_.blocks(command, pool));
  auto [give_up, trigger] = give_up_signal();
  RunHandle handle;
  std::promise<Result<T>> promise;
  auto outcome = promise.get_future();
  // The promise moves into the thread, so the thread can still deliver safely after run() has
  // returned. A future taken from a promise doesn't wait in its destructor, which is what lets an
  // abandoned run be left behind.
  std::thread([op, handle, until = std::move(give_up), promise = std::move(promise)]() mutable {
    promise.set_value(op(std::move(until)));
    // Comes after set_value(), so a finished handle means that the outcome is there.
    handle.finish();
  }).detach();

  if (patience_(command, pool, [&] { outcome.wait(); })) return outcome.get();
  trigger.pull();
  // A run that ended in the meantime needs no keeping, but is still reported as a timeout.
  if (!handle.finished()) {
    unreaped_.keep(pool, handle);
    abandoned_.push_back(handle);
  }
  return zfs_failure(ZfsError::Timeout{std::string(command_name(command)), LIMIT});
}

template <class T>
std::optional<T> PoolStatsDriver::settle(Result<T> outcome, std::optional<CommandFailure>& slot,
                                         const std::optional<std::string>& pool, Command command) {
  if (!outcome) {
    slot = CommandFailure::after(slot, outcome.error(), clock_);
    report_failure(*slot, pool, command_name(command));
    return std::nullopt;
  }
  // Called before the reset, while the slot still holds the failure that is now over.
  recovered(slot, pool, command_name(command));
  slot.reset();
  return std::move(*outcome);
}

bool PoolStatsDriver::due(Command command) {
  auto& schedule = schedules_[static_cast<size_t>(command)];
  return schedule.next_due <= clock_.monotonic();
}

void PoolStatsDriver::round() {
  const auto finished = [&](Command command) {
    schedules_[static_cast<size_t>(command)].finished(clock_.monotonic());
  };

  if (due(Command::ZpoolList)) {
    auto rows = settle(run<std::vector<ZfsRow>>(
                           Command::ZpoolList, std::nullopt,
                           [this](GiveUp until) { return source_.list_pools(std::move(until)); }),
                       list_failure_, std::nullopt, Command::ZpoolList);
    finished(Command::ZpoolList);
    // A failed listing keeps the pools known so far, and the commands below go on with them.
    if (rows) {
      std::map<std::string, PoolStats> listed;
      for (auto& row : *rows) {
        std::string name(row["name"].as_string().value_or(""));
        auto& pool = listed[name];
        // Moves the old record over with its statistics and failures. With a and b known and b and
        // c listed, b keeps its data, c starts empty and a is dropped.
        if (auto kept = pools_.extract(name)) pool = std::move(kept.mapped());
        pool.name = name;
        pool.list_row = std::move(row);
      }
      pools_ = std::move(listed);  // pools that left the listing leave their records
    }
  }

  for (const Command command :
       {Command::ZfsList, Command::ZpoolIostat, Command::ZpoolIostatLatency}) {
    if (!due(command)) continue;
    for (auto& [name, pool] : pools_) {
      const std::optional<std::string> key = name;
      switch (command) {
        case Command::ZfsList: {
          auto rows =
              settle(run<std::vector<ZfsRow>>(command, key,
                                              [this, name](GiveUp until) {
                                                return source_.root_dataset(name, std::move(until));
                                              }),
                     pool.zfs_list_failure, key, command);
          if (rows && !rows->empty()) pool.root_dataset_row = std::move(rows->front());
          break;
        }
        case Command::ZpoolIostat:
          if (auto rows = settle(run<std::vector<PoolIostatRow>>(command, key,
                                                                 [this, name](GiveUp until) {
                                                                   return source_.iostat(
                                                                       name, std::move(until));
                                                                 }),
                                 pool.iostat_failure, key, command)) {
            pool.iostat_rows = std::move(*rows);
          }
          break;
        case Command::ZpoolIostatLatency:
          if (auto latency = settle(run<PoolLatency>(command, key,
                                                     [this, name](GiveUp until) {
                                                       return source_.iostat_latency(
                                                           name, std::move(until));
                                                     }),
                                    pool.latency_failure, key, command)) {
            pool.latency = *latency;
          }
          break;
        case Command::ZpoolList:
          break;
      }
    }
    // Once for each command, after its last pool, so the pools share one schedule and failed runs
    // count too.
    finished(command);
  }

  std::vector<PoolStats> pools;
  for (const auto& [name, pool] : pools_) pools.push_back(pool);
  channel_.publish(std::make_shared<PoolSnapshot>(
      PoolSnapshot::with_intervals(clock_, intervals_, std::move(pools), list_failure_)));
}

}  // namespace corvel::cn_platform::testing
