// The status snapshot of a compute node's metering agent, shared by its scanner, uploader and
// heartbeat, with a bounded list of the agent's permanent rejections.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "corvel-base/clock.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-metering/scan_error.hpp"

namespace corvel::metering {

enum class MeteringRejectionClass {
  LocalValidation,
  SizeLimit,
  IdentityConflict,
  ServerValidation,
  ClientRequest,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(MeteringRejectionClass);

struct MeteringAgentRejection {
  Uuid file_id;
  Time period_start;
  MeteringRejectionClass rejection_class{};
  Time rejected_at;
  CORVEL_DESCRIBED;
};

inline constexpr uint32_t AGENT_HEALTH_SCHEMA_VERSION = 4;

struct MeteringAgentHealth {
  uint32_t schema_version = AGENT_HEALTH_SCHEMA_VERSION;
  bool ready = false;
  std::optional<Time> active_period_start;
  std::optional<Time> last_scan_started_at;
  std::optional<Time> last_scan_finished_at;
  std::optional<bool> last_scan_complete;
  std::optional<MeteringErrorCategory> last_scan_error_category;
  uint32_t pending_file_count = 0;
  std::optional<Time> oldest_pending_period_start;
  uint32_t rejection_count = 0;
  std::vector<MeteringAgentRejection> recent_rejections;
  Time reported_at;

  /// An agent that has done nothing yet, reported now.
  static MeteringAgentHealth initial(const Clock& clock);

  CORVEL_DESCRIBED;
};

}  // namespace corvel::metering
