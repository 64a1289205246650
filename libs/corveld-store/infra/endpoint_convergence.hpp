// The decisions about an infra zone's endpoint-convergence record: whether a push of endpoint
// metadata to the zone may be made, what record it leaves, and whether a compare-and-set rewrite
// of that record may be stored. The store calls them under its write lock; each refusal is a
// message that the store turns into a conflict.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

/// The latest push of endpoint metadata to one zone, and how far the zone has come.
struct InfraZoneEndpointConvergence {
  Uuid infra_zone_id;
  std::string desired;  ///< The pushed metadata, as `endpoint_desired` wrote it.
  Uuid job_id;
  std::optional<Uuid> epoch;
  Time pushed_at;
  std::optional<Time> tracked_time_a;
  std::optional<Time> tracked_time_b;
  uint32_t push_value = 0;
  std::optional<Time> plaintext_api_retreat;  ///< Once set, never cleared or moved.
  std::optional<Time> console_retreat;
  bool converged = false;
  CORVEL_DESCRIBED;
};

struct EndpointPush {
  Uuid infra_zone_id;
  Uuid epoch;  ///< Never nil.
  std::map<std::string, std::string> metadata;
  std::vector<std::string> restart_fmris;
  Uuid server_uuid;  ///< The node that hosts the zone, and runs the job.
  std::optional<Time> tracked_time_a;
  std::optional<Time> tracked_time_b;
  Time pushed_at;
  uint32_t push_value = 0;
};

/// The push's job id: the version 5 uuid of the zone's 16 bytes within the epoch.
Uuid endpoint_job_id(const Uuid& epoch, const Uuid& zone);

/// The metadata as compact JSON, keys in byte order.
Result<std::string> endpoint_desired(const std::map<std::string, std::string>& metadata);

/// Refused with this message.
struct PushRefused {
  std::string message;
};

/// A refusal; nothing (make the push); or the stored record, when this very push was made.
using PushDecision = std::variant<PushRefused, std::monostate, InfraZoneEndpointConvergence>;

PushDecision decide_push(const std::optional<InfraZoneEndpointConvergence>& stored,
                         const std::optional<InfraZoneEndpointConvergence>& read,
                         const EndpointPush& push, std::string_view desired);

/// The record a new push leaves: unconverged, with the previous record's retreat markers.
InfraZoneEndpointConvergence pushed_record(
    const std::optional<InfraZoneEndpointConvergence>& previous, const EndpointPush& push,
    std::string desired);

/// True: store `next`. False: the stored record already is `next`. An error: the refusal.
Result<bool> check_rewrite(const std::optional<InfraZoneEndpointConvergence>& stored,
                           const InfraZoneEndpointConvergence& expected,
                           const InfraZoneEndpointConvergence& next);

/// Why an unclaimed job that a new push replaced has ended.
std::string superseded_reason(const Uuid& job);

}  // namespace corvel::store
