// The rows the control plane records about its sandboxes and the VMMs that run them: lifecycle
// transitions, ended execs, wedged VMMs, usage intervals and refused egress. A `SandboxEvent` is
// one of them, tagged by `kind`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-nat-config/egress_denial.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"

namespace corvel::metrics {

/// The instant `millis` milliseconds after the epoch, if it can be represented.
std::optional<Time> time_of_millis(int64_t millis);

/// The words of these values also name the lifecycle kinds of the event reader.
enum class LifecycleEvent {
  Created,
  Ready,
  Stopping,
  Stopped,
  Reaping,
  Failed,
  Deleted,
  Phase,
  Paused,
  Resumed,
  Forked,
  Snapshotted,
  Restored,
  ExecStarted,
};
CORVEL_DESCRIBED_ENUM(LifecycleEvent);

/// The boot phases that a create measures on the node.
enum class LifecyclePhase { ZoneCreate, ZoneBoot, VmmStart, AgentHandshake };
CORVEL_DESCRIBED_ENUM(LifecyclePhase);

/// Who recorded the transition.
enum class LifecycleSource { Api, Node, Reaper };
CORVEL_DESCRIBED_ENUM(LifecycleSource);

enum class LifecycleReason { Requested, TimeLimit, IdleTimeout, Error };
CORVEL_DESCRIBED_ENUM(LifecycleReason);

enum class ExecOp { Run, Spawn };
CORVEL_DESCRIBED_ENUM(ExecOp);

enum class ExecTermKind { Exited, Signaled, TimedOut, OutputQuota, AgentFailed };
CORVEL_DESCRIBED_ENUM(ExecTermKind);

enum class UsageState { Running, Paused, Stopped };
CORVEL_DESCRIBED_ENUM(UsageState);

/// The digest of a command that an exec ran; the command itself is never stored.
struct CommandDigest {
  std::array<uint8_t, 32> bytes{};

  static Result<CommandDigest> parse(std::string_view hex);
  /// 64 lower-case hexadecimal digits, high half first.
  std::string to_hex() const;

  bool operator==(const CommandDigest&) const = default;
  CORVEL_DESCRIBED;
};

/// At most 64 bytes, cut at a character boundary.
class VmName {
 public:
  VmName() = default;
  static VmName make(std::string_view text);
  const std::string& to_string() const { return name_; }
  bool operator==(const VmName&) const = default;
  CORVEL_DESCRIBED;

 private:
  std::string name_;
};

struct SandboxLifecycleRow {
  Uuid sandbox_id;
  Uuid tenant_id;
  Uuid project_id;
  Uuid first_id;
  Uuid second_id;
  Time at;
  LifecycleEvent event{};
  uint32_t ready_millis = 0;  ///< On a "ready" row the create-to-ready time; 0 is not measured.
  std::optional<LifecyclePhase> phase;
  uint32_t phase_millis = 0;
  LifecycleSource source{};
  std::optional<LifecycleReason> reason;
  std::optional<Uuid> snapshot_id;
  CORVEL_DESCRIBED;
};

struct SandboxExecRow {
  Uuid sandbox_id;
  Uuid tenant_id;
  Uuid first_id;
  Uuid second_id;
  Time at;
  CommandDigest command_digest;
  ExecOp op{};
  ExecTermKind term{};
  uint32_t duration_millis = 0;
  std::optional<int32_t> exit_code;
  std::optional<int32_t> signal;
  CORVEL_DESCRIBED;
};

/// A VMM that survived its kill deadline; its guest memory stays pinned until the CN reboots.
struct CnVmmWedgeRow {
  VmName vm_name;
  Uuid cn_id;
  Uuid vm_id;
  Uuid sandbox_id;
  uint64_t stranded_bytes = 0;
  Time at;
  CORVEL_DESCRIBED;
};

struct SandboxUsageIntervalRow {
  Uuid sandbox_id;
  Uuid tenant_id;
  Uuid project_id;
  Uuid cn_id;
  uint64_t memory_bytes = 0;
  Time start;
  Time end;             ///< Exclusive.
  uint32_t amount = 0;  ///< Accrued over the whole interval.
  uint16_t vcpus = 0;
  UsageState state{};

  /// The interval cut at each clock hour it crosses, the amount shared out in proportion and
  /// rounded down but for the last piece, which takes the rest. At most `MAX_PIECES` pieces; the
  /// last takes whatever remains of the interval.
  std::vector<SandboxUsageIntervalRow> split_at_hours() const;
  static constexpr size_t MAX_PIECES = 10'000;

  CORVEL_DESCRIBED;
};

/// The refusals of one destination within the minute that ends at `at`.
struct SandboxEgressDeniedRow {
  std::string destination;
  Uuid sandbox_id;
  Uuid tenant_id;
  Uuid project_id;
  Uuid second_id;
  Time at;
  uint32_t count = 0;
  nat::DenialVia via{};
  CORVEL_DESCRIBED;
};

struct SandboxEvent {
  CORVEL_ONE_OF(SandboxEvent, SandboxLifecycleRow, SandboxExecRow, CnVmmWedgeRow,
                SandboxUsageIntervalRow, SandboxEgressDeniedRow);
};

}  // namespace corvel::metrics
