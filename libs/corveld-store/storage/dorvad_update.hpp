// The day-2 records of an object-storage deployment other than its topology: the rolling image
// update with its per-member checkpoints and the agent results that move them, and the
// add-before-remove replacement of one member. The store's operations drive these workflows;
// here are their records and the checks on a request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/infra/zone_spec.hpp"

namespace corvel::store {

struct DorvadDeployment;

/// The range of on-disk formats that an update's candidate writes and reads.
struct DorvadDataFormatContract {
  uint32_t version = 0;   ///< The newest it writes.
  uint32_t min_read = 0;  ///< The oldest it reads.
  CORVEL_DESCRIBED;

  Result<> validate() const;
  /// False for an invalid contract.
  bool supports(uint32_t on_disk_version) const;
};

/// The image pinned for one rolling update.
struct DorvadUpdateCandidate {
  Uuid image_uuid;
  std::optional<std::string> image_stamp;
  std::optional<InfraImageSource> image_source;  ///< Absent: pre-staged on every CN.
  DorvadDataFormatContract data_format;
  CORVEL_DESCRIBED;

  Result<> validate() const;
};

enum class DorvadUpdateNodePhase { Pending, Preflighted, Updating, Converged, Failed, Unknown };
CORVEL_DESCRIBED_ENUM(DorvadUpdateNodePhase);

struct DorvadUpdateNodeProgress {
  uint32_t node_id = 0;
  DorvadUpdateNodePhase phase = DorvadUpdateNodePhase::Pending;
  std::optional<Uuid> inspect_job_id;
  std::optional<Uuid> reprovision_job_id;
  std::optional<Uuid> current_image_uuid;
  std::optional<uint32_t> on_disk_version;
  std::optional<std::string> data_dataset_guid;
  CORVEL_DESCRIBED;
};

struct DorvadUpdateProgress {
  DorvadUpdateCandidate candidate;
  std::vector<DorvadUpdateNodeProgress> nodes;  ///< One per declared member.
  CORVEL_DESCRIBED;
};

/// What the read-only preflight found in one member's zone.
struct DorvadZoneInspection {
  Uuid zone_uuid;
  Uuid current_image_uuid;
  uint32_t on_disk_version = 0;
  std::string data_dataset_guid;
  CORVEL_DESCRIBED;
};

/// What one in-place reprovision left.
struct DorvadZoneReprovisionResult {
  Uuid zone_uuid;
  Uuid image_uuid;
  uint32_t on_disk_version = 0;
  std::string data_dataset_guid;
  CORVEL_DESCRIBED;
};

/// An operator's request to replace one member by a new one.
struct DorvadReplacementRequest {
  uint32_t node_id = 0;  ///< The member that retires once the replacement has converged.
  Uuid cn_uuid;
  std::string rack;
  Ipv4Addr control_ip;
  Ipv4Addr peer_ip;
  CORVEL_DESCRIBED;

  Result<> validate_against(const DorvadDeployment& deployment) const;
};

struct DorvadReplacementProgress {
  uint32_t retiring_node_id = 0;
  uint32_t replacement_node_id = 0;
  Uuid replacement_cn_uuid;
  std::string replacement_rack;
  Ipv4Addr replacement_control_ip;
  Ipv4Addr replacement_peer_ip;
  std::optional<Uuid> replacement_infra_zone_id;
  std::optional<Uuid> replacement_provision_job_id;
  bool replacement_converged = false;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
