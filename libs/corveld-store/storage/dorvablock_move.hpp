// The steps with which a compute node's agent moves an instance's boot disk from its ZFS volume
// onto a DorvaBlock volume, and what the probe and copy steps report. The control plane queues
// each step as one agent job; the names of a move's snapshots are fixed here, so that both sides
// find them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"

namespace corvel::store {

/// A snapshot of the disk's volume that a copy pass made.
struct MoveSnapshot {
  std::string name;  ///< After the "@".
  uint64_t guid = 0;
  CORVEL_DESCRIBED;
};

struct MoveStep {
  struct Probe {
    bool boot = false;
    CORVEL_DESCRIBED;
  };
  struct RaiseQuota {
    std::string dataset;
    uint64_t by_bytes = 0;
    CORVEL_DESCRIBED;
  };
  struct Release {
    std::string dataset;
    std::string prefix;  ///< The move's `snapshot_prefix`.
    CORVEL_DESCRIBED;
  };
  struct Copy {
    std::string dataset;
    Uuid volume;
    std::string snapshot;
    std::optional<MoveSnapshot> from;  ///< Absent: copy everything.
    uint64_t size_bytes = 0;
    uint32_t block_size = 0;
    bool stopped = false;
    bool compare = false;
    CORVEL_DESCRIBED;
  };
  struct Stop {
    uint32_t grace_secs = 0;
    CORVEL_DESCRIBED;
  };
  struct Switch {
    std::string dataset;
    MoveSnapshot snapshot;
    Uuid volume;
    uint64_t size_bytes = 0;
    CORVEL_DESCRIBED;
  };
  struct Unswitch {
    std::string dataset;
    Uuid volume;
    CORVEL_DESCRIBED;
  };
  struct ReleaseLeftovers {};
  struct Finish {
    Uuid volume;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(MoveStep, Probe, RaiseQuota, Release, Copy, Stop, Switch, Unswitch,
                ReleaseLeftovers, Finish);
};

/// The job result of a probe.
struct MoveProbeResult {
  std::string dataset;
  uint64_t size_bytes = 0;
  uint32_t block_size = 0;
  uint32_t sector_bytes = 0;
  uint64_t referenced_bytes = 0;
  uint64_t pool_free_bytes = 0;
  CORVEL_DESCRIBED;
};

/// The job result of a copy pass.
struct MoveCopyResult {
  uint64_t guid = 0;
  uint64_t written_bytes = 0;
  uint64_t zeroed_bytes = 0;
  uint64_t verified_bytes = 0;
  CORVEL_DESCRIBED;
};

/// "dbmove-", the move's 32 lower-case hexadecimal digits, "-".
std::string snapshot_prefix(const Uuid& move);
/// The prefix and the pass number.
std::string move_snapshot(const Uuid& move, uint32_t pass);

}  // namespace corvel::store
