// An image upgrade of a file-storage deployment: the operator's request, the record kept on the
// deployment (the last one stays), its zones in the order it visits them, and the changes that
// move it. Running an upgrade is the control plane's; here is its vocabulary.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"

namespace corvel::store {

enum class DorvafsZoneRole { Master, Storage };
CORVEL_DESCRIBED_ENUM(DorvafsZoneRole);

enum class DorvafsUpgradeState { Running, Completed, Failed, Unknown };
CORVEL_DESCRIBED_ENUM(DorvafsUpgradeState);

enum class DorvafsUpgradeZonePhase {
  Pending,
  Reprovisioning,
  Upgraded,
  Reverting,
  Reverted,
  Unknown
};
CORVEL_DESCRIBED_ENUM(DorvafsUpgradeZonePhase);

struct DorvafsUpgradeRequest {
  Uuid image_uuid;
  std::optional<std::string> image_stamp;
  bool storage = false;  ///< The storage nodes too, under a repair hold.
  bool dry_run = false;
  CORVEL_DESCRIBED;
};

struct DorvafsUpgradeZone {
  Uuid zone_uuid;
  std::string alias;
  DorvafsZoneRole role = DorvafsZoneRole::Master;
  Uuid cn_uuid;
  Uuid from_image_uuid;  ///< What an unwind puts back.
  DorvafsUpgradeZonePhase phase = DorvafsUpgradeZonePhase::Pending;
  std::optional<Uuid> job_id;  ///< Of the current phase.
  CORVEL_DESCRIBED;
};

struct DorvafsUpgrade {
  Uuid operation_id;
  DorvafsUpgradeState state = DorvafsUpgradeState::Running;
  Uuid from_image_uuid;
  std::optional<std::string> from_image_stamp;
  Uuid to_image_uuid;
  std::optional<std::string> to_image_stamp;
  bool storage = false;
  std::vector<DorvafsUpgradeZone> zones;  ///< Masters first, in the order they are upgraded.
  std::optional<std::string> reason;
  Time started_at;
  std::optional<Time> finished_at;
  CORVEL_DESCRIBED;

  const DorvafsUpgradeZone* zone(const Uuid& zone_uuid) const;
};

struct DorvafsUpgradePlan {
  Uuid deployment_id;
  std::optional<Uuid> operation_id;  ///< Absent on a dry run.
  bool dry_run = false;
  DorvafsUpgrade upgrade;
  std::vector<std::string> problems;
  CORVEL_DESCRIBED;
};

struct UpgradeChange {
  struct Begin {
    DorvafsUpgrade upgrade;
    CORVEL_DESCRIBED;
  };
  struct Zone {
    Uuid operation_id;
    Uuid zone_uuid;
    DorvafsUpgradeZonePhase phase = DorvafsUpgradeZonePhase::Pending;
    std::optional<Uuid> job_id;
    CORVEL_DESCRIBED;
  };
  struct Finish {
    Uuid operation_id;
    Time at;
    CORVEL_DESCRIBED;
  };
  struct Fail {
    Uuid operation_id;
    std::optional<std::string> reason;
    Time at;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(UpgradeChange, Begin, Zone, Finish, Fail);
};

/// What one zone reprovision job did.
struct DorvafsZoneReprovisionResult {
  Uuid zone_uuid;
  Uuid image_uuid;
  std::string data_dataset_guid;  ///< The same before and after.
  bool reprovisioned = false;     ///< False when the zone already ran the image.
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
