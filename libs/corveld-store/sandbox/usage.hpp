// The sandbox usage ledger: one entry for each thing that happened to a sandbox, the catch-up
// entries for what happened unrecorded, the periods a window of entries folds into, their sums,
// and the pages a usage read is cut into.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/compute/disk.hpp"
#include "corveld-store/compute/instance.hpp"
#include "corveld-store/sandbox/sandbox.hpp"

namespace corvel::store {

enum class SandboxUsageEvent {
  Created,
  StateChanged,
  StartCommand,
  Deleted,
  Backfilled,
  Reconciled,
  Vanished,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(SandboxUsageEvent);

struct SandboxUsageShape {
  uint32_t vcpus = 0;
  uint64_t memory_bytes = 0;
  uint64_t disk_bytes = 0;
  uint64_t saved_image_bytes = 0;
  CORVEL_DESCRIBED;

  /// What the instance holds: its CPUs, memory, and disks at their provisioned sizes
  /// (saturating); all zero without an instance.
  static SandboxUsageShape of(const Instance* instance, std::span<const Disk> disks);
};

struct SandboxUsageEntry {
  Uuid id;
  Uuid sandbox_id;
  Uuid tenant_id;
  Uuid project_id;
  Uuid instance_id;
  SandboxUsageEvent event = SandboxUsageEvent::Created;
  SandboxState state = SandboxState::Creating;
  std::optional<SandboxStopReason> stop_reason;
  std::optional<Time> deadline_at;
  Time committed_at;
  SandboxUsageShape shape;
  CORVEL_DESCRIBED;

  /// The entry of an event of `row`; a change from `before` may carry the deadline it enforced.
  static SandboxUsageEntry make(const Sandbox& row, const Sandbox* before, SandboxUsageEvent event,
                                const SandboxUsageShape& shape, Time committed_at);

  /// The entry that closes a life whose row was removed unrecorded.
  static SandboxUsageEntry vanished(const SandboxUsageEntry& previous, Time committed_at);
};

/// `wanted`, but at least a microsecond after the previous entry.
Time commit_stamp(Time wanted, const SandboxUsageEntry* previous);

/// The time an entry of `event` stands for, never later than `now`.
Time effective_at(const Sandbox& row, SandboxUsageEvent event, Time now,
                  std::optional<Time> ledger_began);

/// The catch-up entry the row needs before a new one: `backfilled` without an open life,
/// `reconciled` when the row moved unrecorded.
std::optional<SandboxUsageEvent> reconciling_event(const Sandbox& row,
                                                   const SandboxUsageEntry* latest);

/// When the idle timeout falls due, saturating.
std::optional<Time> idle_deadline(const Sandbox& row);

/// The lifetime or idle deadline that a stop from `creating` or `ready` enforced.
std::optional<Time> enforced_deadline(const Sandbox& before, const Sandbox& after);

/// One stretch of one sandbox in one state and shape, cut to a window.
struct SandboxUsagePeriod {
  Uuid sandbox_id;
  Uuid project_id;
  Time start;
  Time end;  ///< excluded; later than `start`
  SandboxState state = SandboxState::Creating;
  bool after_start_command = false;
  SandboxUsageShape shape;

  /// Whole milliseconds from start to end.
  uint64_t millis() const;
};

/// The periods of one sandbox's entries, in any order, within [from, until).
std::vector<SandboxUsagePeriod> sandbox_usage_periods(std::span<const SandboxUsageEntry> entries,
                                                      Time from, Time until);

using uint128 = unsigned __int128;

struct SandboxUsageSums {
  uint128 millis = 0;
  uint128 vcpu_millis = 0;
  uint128 memory_byte_millis = 0;
  uint128 disk_byte_millis = 0;
  uint128 saved_image_byte_millis = 0;

  void add(const SandboxUsagePeriod& period);
};

inline constexpr size_t SANDBOX_USAGE_READ_LIMIT = 10000;

struct SandboxUsagePage {
  std::vector<SandboxUsageEntry> entries;
  std::optional<std::string> next;  ///< absent when the read is complete
};

/// A page of a usage read, filled with whole sandboxes up to `SANDBOX_USAGE_READ_LIMIT` entries.
struct ReadPage {
  enum class TakeOutcome { Taken, Full, TooLarge };

  std::vector<SandboxUsageEntry> entries;
  std::optional<std::string> cursor;
  std::set<Uuid> sandbox_ids;

  /// Adds a sandbox's entries when they fit; absent entries never fit.
  TakeOutcome take(std::string key, const Uuid& sandbox_id,
                   std::optional<std::vector<SandboxUsageEntry>> sandbox_entries);

  SandboxUsagePage finish(bool more) &&;
};

/// The scan-limit refusal of a sandbox too large for any page.
Error read_too_large();

}  // namespace corvel::store
