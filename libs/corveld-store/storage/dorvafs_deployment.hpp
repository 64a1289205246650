// The control plane's record of one file-storage deployment: its master and storage zones on
// their compute nodes, the two networks, the NAS gateway addresses, the cluster secrets and the
// current or last image upgrade. `apply` is the one operation that changes a stored record: it
// checks everything a change needs first, so that a refusal leaves the record as it was, and a
// change repeated after a lost answer succeeds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"
#include "corveld-store/storage/dorvafs_plan.hpp"
#include "corveld-store/storage/dorvafs_secrets.hpp"
#include "corveld-store/storage/dorvafs_upgrade.hpp"

namespace corvel::store {

enum class DorvafsDeploymentState { Planned, Provisioning, Active, Failed, Destroying, Unknown };
CORVEL_DESCRIBED_ENUM(DorvafsDeploymentState);

struct DorvafsMasterPlacement {
  uint64_t node_id = 0;  ///< 1, 2, 3, ... in the plan's order.
  Uuid cn_uuid;
  Ipv4Addr control_ip;
  Ipv4Addr storage_ip;
  Uuid zone_uuid;  ///< Version 5, in the deployment's namespace, of "master-{node_id}".
  std::optional<Uuid> provision_job_id;
  CORVEL_DESCRIBED;
};

struct DorvafsStoragePlacement {
  uint32_t index = 0;  ///< 0, 1, 2, ... in the plan's order.
  Uuid cn_uuid;
  Ipv4Addr control_ip;
  Ipv4Addr storage_ip;
  std::vector<std::string> labels;
  uint64_t disk_gb = DORVAFS_DEFAULT_DISK_GB;
  Uuid zone_uuid;  ///< Version 5, in the deployment's namespace, of "storage-{index}".
  std::optional<Uuid> provision_job_id;
  CORVEL_DESCRIBED;
};

struct DorvafsDeploymentChange {
  struct State {
    DorvafsDeploymentState state = DorvafsDeploymentState::Planned;
    std::optional<std::string> reason;
    CORVEL_DESCRIBED;
  };
  struct ProvisionJob {
    Uuid zone_uuid;
    Uuid job_id;
    CORVEL_DESCRIBED;
  };
  struct RegisterStorageCluster {
    Uuid cluster_id;
    CORVEL_DESCRIBED;
  };
  struct Upgrade {
    UpgradeChange change;
    CORVEL_DESCRIBED;
  };
  struct DestroyBegin {
    std::optional<Uuid> replaces;  ///< The destroy operation this one takes over.
    Uuid operation_id;
    CORVEL_DESCRIBED;
  };
  struct AddGatewayStorageIps {
    std::vector<Ipv4Addr> ips;  ///< A superset of the addresses there are.
    std::string expected_revision;
    std::string new_revision;
    CORVEL_DESCRIBED;
  };
  struct DestroyEnd {
    std::optional<std::string> reason;
    Uuid operation_id;
    DorvafsDeploymentState state = DorvafsDeploymentState::Failed;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(DorvafsDeploymentChange, State, ProvisionJob, RegisterStorageCluster, Upgrade,
                DestroyBegin, AddGatewayStorageIps, DestroyEnd);
};

struct DorvafsZoneView {
  std::string role;  ///< "master" or "storage".
  std::string alias;
  Uuid cn_uuid;
  Ipv4Addr control_ip;
  Ipv4Addr storage_ip;
  Uuid zone_uuid;
  std::optional<Uuid> provision_job_id;
  CORVEL_DESCRIBED;
};

/// The record without its secrets, revision, internal id, admin port and destroy operation.
struct DorvafsDeploymentView {
  Uuid id;
  std::string name;
  Uuid image_uuid;
  std::optional<std::string> image_stamp;
  uint16_t region = 0;
  DorvafsNetwork control_network;
  DorvafsNetwork storage_network;
  std::vector<DorvafsZoneView> zones;  ///< Masters first.
  std::vector<Ipv4Addr> gateway_storage_ips;
  std::optional<Uuid> storage_cluster_id;
  DorvafsDeploymentState state = DorvafsDeploymentState::Planned;
  std::optional<std::string> state_reason;
  std::optional<DorvafsUpgrade> upgrade;
  Time created_at;
  Time updated_at;
  CORVEL_DESCRIBED;
};

struct DorvafsDeployment {
  Uuid id;  ///< Also the namespace of its zones' UUIDs.
  std::string name;
  Uuid image_uuid;
  std::optional<std::string> image_stamp;
  uint16_t region = 0;
  uint16_t admin_port = DORVAFS_DEFAULT_ADMIN_PORT;
  DorvafsNetwork control_network;
  DorvafsNetwork storage_network;
  std::vector<DorvafsMasterPlacement> masters;
  std::vector<DorvafsStoragePlacement> storage_nodes;
  std::vector<Ipv4Addr> gateway_storage_ips;
  std::optional<Uuid> storage_cluster_id;  ///< Once set, never another.
  DorvafsDeploymentState state = DorvafsDeploymentState::Planned;
  std::optional<std::string> state_reason;
  std::optional<Uuid> destroy_operation_id;
  std::optional<DorvafsUpgrade> upgrade;  ///< The running one, or the last.
  DorvafsClusterSecrets secrets;
  std::string revision;  ///< Opaque; compared and replaced by `AddGatewayStorageIps` alone.
  Uuid internal_uuid;
  Time created_at;
  Time updated_at;
  CORVEL_DESCRIBED;

  /// A `planned` record of a plan that passed its check; the zones' UUIDs follow from `id` and
  /// their places in the plan.
  static DorvafsDeployment from_plan(const Uuid& id, NewDorvafsDeployment plan,
                                     std::string revision, DorvafsClusterSecrets secrets, Time now);

  /// Not found, the conflict of one message, or success; a refusal changes nothing.
  Result<> apply(DorvafsDeploymentChange change, Time now);

  DorvafsDeploymentView view() const;

  /// Only a deployment that never came up, or failed, is deleted outright.
  Result<> check_deletable() const;

  /// Only the operation that runs the current destroy may remove the record.
  Result<> require_destroyer(const Uuid& operation_id) const;

  /// Why an upgrade cannot start now, or nothing.
  std::optional<std::string> upgrade_blocker() const;

  /// The upgrade that `request` would run, in state "running"; it refuses nothing. `current`
  /// pairs zones with the image each runs now.
  DorvafsUpgrade upgrade_plan(const Uuid& operation_id, const DorvafsUpgradeRequest& request,
                              std::span<const std::pair<Uuid, Uuid>> current, Time now) const;

  /// "Planned" and the rest; messages use the wire names.
  std::string debug_text() const;

 private:
  Result<> apply_upgrade(UpgradeChange change);
};

/// The refusal of a name or id another deployment holds: "DorvaFS deployment {} already exists".
Error dorvafs_deployment_exists(const DorvafsDeployment& deployment);

/// A filesystem may be made only on a deployment that is there and active.
Result<> require_serving(const DorvafsDeployment* deployment);

}  // namespace corvel::store
