// What the live-migration jobs carry to the agents and what the agents answer: the final increment
// of the source's datasets, the side a resume job acts on, and the results of the source, resume
// and status jobs. The decisions taken on them are the daemon's and the agents'.
#pragma once

#include <string>

#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"

namespace corvel::store {

/// The last send of the zone's child datasets, run by the source agent at the cutover gate.
struct MigrateFinalIncrement {
  std::string dataset;
  std::string from_snap;
  std::string to_snap;
  std::string peer_endpoint;         ///< `wss://<target admin ip>:<port>`.
  std::string peer_spki_sha256_hex;  ///< Pinned by the dialing agent.
  std::string ticket;                ///< A credential: masked in the debug form.
  CORVEL_DESCRIBED;
};

enum class MigrateTovrinSide { Source, Target };
CORVEL_DESCRIBED_ENUM(MigrateTovrinSide);

struct MigrateSourceOutcome {
  struct Committed {};
  struct AbortedResumed {};
  struct PausedAfterGo {
    std::string reason;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(MigrateSourceOutcome, Committed, AbortedResumed, PausedAfterGo);
};

struct MigrateResumeResult {
  bool started = false;  ///< False is an ordinary answer: the guest does not run there.
  CORVEL_DESCRIBED;
};

struct MigrateSourceProbe {
  struct Committed {};
  struct Running {};
  struct InFlight {
    std::string detail;
    CORVEL_DESCRIBED;
  };
  struct Stopped {
    std::string detail;
    CORVEL_DESCRIBED;
  };
  struct Unknown {  ///< An ordinary answer: no reply, or none the agent could read.
    std::string detail;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(MigrateSourceProbe, Committed, Running, InFlight, Stopped, Unknown);
};

}  // namespace corvel::store
