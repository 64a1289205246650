// A NAS gateway set: the pair of gateway zones that serves one file-storage deployment's
// filesystems to the guests of one VPC. The set with its gateways, exports and grants, the
// changes it accepts (`NasGatewaySet::apply`), what it tells of itself, and the documents the agent
// on a gateway's node hands over and reads back.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"
#include "corveld-store/services/filesystem_attachment.hpp"

namespace corvel::store {

enum class NasGatewaySetState { Provisioning, Active, Degraded, Failed, Deleting, Unknown };
CORVEL_DESCRIBED_ENUM(NasGatewaySetState);

enum class NasGatewayRole { Standby, Active };
CORVEL_DESCRIBED_ENUM(NasGatewayRole);

enum class NasGatewayState { Provisioning, Ready, Draining, Failed, Unknown };
CORVEL_DESCRIBED_ENUM(NasGatewayState);

/// What a gateway last reported through the agent on its node.
struct NasGatewayObservation {
  std::optional<uint64_t> applied_generation;
  uint64_t takeover_epoch = 0;
  NasGatewayRole role = NasGatewayRole::Standby;
  std::string state;  ///< The gateway's own word, not a `NasGatewayState`.
  std::optional<std::string> error;
  uint32_t sessions = 0;
  Time observed_at;  ///< By the zone's clock.
  Time reported_at;
  CORVEL_DESCRIBED;
};

struct NasGateway {
  Uuid instance_id;  ///< Also the gateway id its certificate and mount tokens name.
  NasGatewayRole role = NasGatewayRole::Standby;
  NasGatewayState state = NasGatewayState::Provisioning;
  std::optional<Uuid> host_cn_uuid;
  Ipv4Addr storage_ipv4;
  std::optional<NasGatewayObservation> observed;
  CORVEL_DESCRIBED;
};

struct NasGatewaySetChange {
  struct State {
    NasGatewaySetState state = NasGatewaySetState::Unknown;
    std::optional<std::string> reason;
    CORVEL_DESCRIBED;
  };
  struct Begin {
    NasGatewaySetState state = NasGatewaySetState::Unknown;
    Uuid operation_id, expected_operation_id;
    CORVEL_DESCRIBED;
  };
  struct AddGateway {
    NasGateway gateway;
    CORVEL_DESCRIBED;
  };
  struct GatewayState {
    Uuid instance_id;
    NasGatewayState state = NasGatewayState::Unknown;
    std::optional<Uuid> host_cn_uuid;  ///< The host stays when absent.
    CORVEL_DESCRIBED;
  };
  struct RemoveGateway {
    Uuid instance_id;
    CORVEL_DESCRIBED;
  };
  struct Fence {
    Uuid instance_id;
    CORVEL_DESCRIBED;
  };
  struct Observed {
    Uuid instance_id;
    NasGatewayObservation observed;
    CORVEL_DESCRIBED;
  };
  struct Takeover {
    Uuid instance_id;
    Ipv4Addr service_ipv4;
    CORVEL_DESCRIBED;
  };
  struct AssignExport {
    Uuid filesystem_id;
    CORVEL_DESCRIBED;
  };
  struct ReleaseExport {
    Uuid filesystem_id;
    CORVEL_DESCRIBED;
  };
  struct Grant {
    Uuid attachment_id;
    NasGrant grant;
    CORVEL_DESCRIBED;
  };
  struct Revoke {
    Uuid attachment_id;
    CORVEL_DESCRIBED;
  };
  struct BumpGeneration {};
  CORVEL_ONE_OF(NasGatewaySetChange, State, Begin, AddGateway, GatewayState, RemoveGateway, Fence,
                Observed, Takeover, AssignExport, ReleaseExport, Grant, Revoke, BumpGeneration);
};

inline constexpr size_t NAS_GATEWAYS_PER_SET = 2;
/// Export ids run from 1 to 65534; 0 and 65535 are never handed out.
inline constexpr uint16_t NO_EXPORT_ID_LEFT = UINT16_MAX;

struct NasGatewaySet {
  Uuid id;
  Uuid silo_id, tenant_id, project_id;
  Uuid vpc_id;  ///< One set per VPC.
  Uuid subnet_id;
  Uuid deployment_id;
  NasGatewaySetState state = NasGatewaySetState::Provisioning;
  std::optional<std::string> state_reason;
  Uuid operation_id;        ///< The fence of `Begin`.
  uint64_t generation = 0;  ///< Rises with every change to what the gateways serve.
  uint64_t takeover_epoch = 0;
  std::optional<Ipv4Addr> service_ipv4;  ///< The active gateway's VPC address.
  std::vector<NasGateway> gateways;      ///< At most two, in the order they were added.
  std::map<Uuid, uint16_t> exports;      ///< Filesystem id to export id; an id is never reused.
  uint16_t next_export_id = 1;
  std::map<Uuid, NasGrant> grants;  ///< By attachment id; only the active gateway is given them.
  Time created_at, updated_at;
  CORVEL_DESCRIBED;

  /// Carries out one change at `at`, or refuses with a conflict and leaves the set as it was.
  Result<> apply(const NasGatewaySetChange& change, Time at);

  const NasGateway* active() const;
  const NasGateway* gateway(const Uuid& instance_id) const;
  /// The ready gateways have applied `generation`, and the active one the current takeover.
  bool applied(uint64_t generation) const;
  /// Every placed active gateway has applied `generation`.
  bool revoked(uint64_t generation) const;
  /// Deleting and empty, or the conflict that says why not.
  Result<> removable() const;
};

/// The NAS gateway zones an agent's node hosts, with the document each must be given.
struct AgentNasGatewayZone {
  Uuid zone_uuid;
  std::string config;  ///< JSON, written to the zone's metadata as it is.
  CORVEL_DESCRIBED;
};

struct AgentNasGateways {
  std::vector<AgentNasGatewayZone> zones;
  CORVEL_DESCRIBED;
};

/// What an agent read from the NAS gateway zones on its node.
struct AgentNasGatewayZoneStatus {
  Uuid zone_uuid;
  std::string status;  ///< JSON, as read.
  CORVEL_DESCRIBED;
};

struct AgentNasGatewayStatus {
  std::vector<AgentNasGatewayZoneStatus> zones;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
