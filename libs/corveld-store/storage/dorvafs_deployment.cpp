/*
 * Keeps the record of a DorvaFS deployment from the accepted plan to its destruction. A plan
 * becomes a record in from_plan, and later changes arrive as one alternative of a union that apply
 * checks against the current state before it writes. Repeated deliveries of a destroy start or an
 * address change are recognised by operation ID or revision and leave the record as it is. The
 * remaining functions read the record: they build the view without secrets, the debug text, and
 * the guards that let a caller delete, destroy or use the deployment.
 */
#include "corveld-store/storage/dorvafs_deployment.hpp"

#include <algorithm>

#include "corvel-crypto/digest.hpp"
#include "corvel-record/debug.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

// Destroying is not reached through a State change but through DestroyBegin, and DestroyEnd leads
// out of it again to active or failed.
CORVEL_ENUM(
    DorvafsDeploymentState, doc("Lifecycle of a [`DorvafsDeployment`]."),
    MEMBER(Planned, "planned").doc("Plan accepted; nothing provisioned."),
    MEMBER(Provisioning, "provisioning"),
    MEMBER(Active, "active")
        .doc("Every zone is up, every storage node is registered, and the cluster is in "
             "the storage registry."),
    MEMBER(Failed, "failed")
        .doc("Provisioning stopped and its zones were removed, or a destroy stopped "
             "partway."),
    MEMBER(Destroying, "destroying").doc("Its gateways, zones, and data are being removed."),
    MEMBER(Unknown, "unknown").catch_all());

// The zone UUID is fixed when the record is made, while the job ID is filled in later by a
// ProvisionJob change.
CORVEL_RECORD(DorvafsMasterPlacement, omit_absent, FIELD(node_id), FIELD(cn_uuid),
              FIELD(control_ip), FIELD(storage_ip), FIELD(zone_uuid), FIELD(provision_job_id));

CORVEL_RECORD(DorvafsStoragePlacement, omit_absent, FIELD(index), FIELD(cn_uuid), FIELD(control_ip),
              FIELD(storage_ip), FIELD(labels), FIELD(disk_gb), FIELD(zone_uuid),
              FIELD(provision_job_id));

CORVEL_RECORD(DorvafsDeploymentChange::State,
              expected_as("struct variant DorvafsDeploymentChange::State"), FIELD(state),
              FIELD(reason));
CORVEL_RECORD(DorvafsDeploymentChange::ProvisionJob,
              expected_as("struct variant DorvafsDeploymentChange::ProvisionJob"), FIELD(zone_uuid),
              FIELD(job_id));
CORVEL_NEWTYPE(DorvafsDeploymentChange::RegisterStorageCluster, cluster_id);
CORVEL_NEWTYPE(DorvafsDeploymentChange::Upgrade, change);
// Names two operations: the one that wants to destroy and, in replaces, the one it expects to take
// over from.
CORVEL_RECORD(DorvafsDeploymentChange::DestroyBegin,
              expected_as("struct variant DorvafsDeploymentChange::DestroyBegin"), FIELD(replaces),
              FIELD(operation_id));
// Carries the revision the caller read and the one to store, which lets apply tell a stale request
// from a repeated one.
CORVEL_RECORD(DorvafsDeploymentChange::AddGatewayStorageIps,
              expected_as("struct variant DorvafsDeploymentChange::AddGatewayStorageIps"),
              FIELD(ips), FIELD(expected_revision), FIELD(new_revision));
CORVEL_RECORD(DorvafsDeploymentChange::DestroyEnd,
              expected_as("struct variant DorvafsDeploymentChange::DestroyEnd"), FIELD(reason),
              FIELD(operation_id), FIELD(state));

// A new kind of change needs a description above, an entry here and a handler in apply.
CORVEL_UNION(DorvafsDeploymentChange, expected_as("enum DorvafsDeploymentChange"),
             ALTERNATIVE(State, "State"), ALTERNATIVE(ProvisionJob, "ProvisionJob"),
             ALTERNATIVE(RegisterStorageCluster, "RegisterStorageCluster"),
             ALTERNATIVE(Upgrade, "Upgrade"), ALTERNATIVE(DestroyBegin, "DestroyBegin"),
             ALTERNATIVE(AddGatewayStorageIps, "AddGatewayStorageIps"),
             ALTERNATIVE(DestroyEnd, "DestroyEnd"));

CORVEL_RECORD(DorvafsZoneView, omit_absent, doc("One zone of a deployment, as the API shows it."),
              FIELD(role).doc("`master` or `storage`."), FIELD(alias), FIELD(cn_uuid),
              FIELD(control_ip), FIELD(storage_ip), FIELD(zone_uuid), FIELD(provision_job_id));

// Masters and storage nodes share the one zones list, told apart by the role of each entry.
CORVEL_RECORD(DorvafsDeploymentView, omit_absent, doc("A DorvaFS deployment without its secrets."),
              FIELD(id), FIELD(name), FIELD(image_uuid), FIELD(image_stamp), FIELD(region),
              FIELD(control_network), FIELD(storage_network), FIELD(zones),
              FIELD(gateway_storage_ips)
                  .omit_empty()
                  .doc("Addresses NAS gateway zones take on the storage network, one each."),
              FIELD(storage_cluster_id), FIELD(state), FIELD(state_reason), FIELD(upgrade),
              FIELD(created_at), FIELD(updated_at));

// The secrets are a field of this stored record, so its debug output goes through debug_text,
// which picks what to print, instead of the full field list.
CORVEL_RECORD(DorvafsDeployment, omit_absent,
              debug_from<DorvafsDeployment, &DorvafsDeployment::debug_text>, FIELD(id), FIELD(name),
              FIELD(image_uuid), FIELD(image_stamp), FIELD(region), FIELD(admin_port),
              FIELD(control_network), FIELD(storage_network), FIELD(masters), FIELD(storage_nodes),
              FIELD(gateway_storage_ips), FIELD(storage_cluster_id), FIELD(state),
              FIELD(state_reason), FIELD(destroy_operation_id), FIELD(upgrade), FIELD(secrets),
              FIELD(revision), FIELD(internal_uuid), FIELD(created_at), FIELD(updated_at));

namespace {

using State = DorvafsDeploymentState;
using Change = DorvafsDeploymentChange;

Error not_found() {
  return Error::of(StoreError{StoreError::NotFound{}});
}

// Gives the lower-case text of the enum table, so a refusal names a state as the API does, for
// example provisioning.
std::string_view name_of(State state) {
  return record::wire_name(state);
}

/// A step of `apply`: its checks done, it has changed the record, or nothing at all.
enum class Effect { Changed, Untouched };

}  // namespace

// Plan, revision and secrets are taken by value and moved into the record. Apart from
// internal_uuid, which is random, the result depends only on the arguments: the same id and plan
// give the same zone UUIDs again.
DorvafsDeployment DorvafsDeployment::from_plan(const Uuid& id, NewDorvafsDeployment plan,
                                               std::string revision, DorvafsClusterSecrets secrets,
                                               Time now) {
  DorvafsDeployment d{.id = id,
                      .name = std::move(plan.name),
                      .image_uuid = plan.image_uuid,
                      .image_stamp = std::move(plan.image_stamp),
                      .region = plan.region,
                      .admin_port = plan.admin_port.value_or(DORVAFS_DEFAULT_ADMIN_PORT),
                      .control_network = std::move(plan.control_network),
                      .storage_network = std::move(plan.storage_network),
                      .gateway_storage_ips = std::move(plan.gateway_storage_ips),
                      .secrets = std::move(secrets),
                      .revision = std::move(revision),
                      .internal_uuid = Uuid::random(),
                      .created_at = now,
                      .updated_at = now};
  // Masters count from 1, as the number goes up before it is used. The first one gets the zone
  // UUID made from the deployment's id and the name master-1.
  uint64_t node_id = 0;
  for (auto& master : plan.masters) {
    ++node_id;
    d.masters.push_back({.node_id = node_id,
                         .cn_uuid = master.cn_uuid,
                         .control_ip = master.control_ip,
                         .storage_ip = master.storage_ip,
                         .zone_uuid = crypto::uuid_v5(id, fmt::format("master-{}", node_id))});
  }
  // Storage nodes count from 0, as the number goes up after use, so the first name is storage-0.
  // Number and zone UUID both follow the order of the plan, and a reordered plan would give the
  // same UUIDs to other CNs.
  uint32_t index = 0;
  for (auto& node : plan.storage_nodes) {
    d.storage_nodes.push_back({.index = index,
                               .cn_uuid = node.cn_uuid,
                               .control_ip = node.control_ip,
                               .storage_ip = node.storage_ip,
                               .labels = std::move(node.labels),
                               .disk_gb = node.disk_gb.value_or(DORVAFS_DEFAULT_DISK_GB),
                               .zone_uuid = crypto::uuid_v5(id, fmt::format("storage-{}", index))});
    ++index;
  }
  return d;
}

// Each handler makes its checks before its first write, and TRY returns a refusal at once, so a
// refused change leaves both the record and updated_at alone. The change is taken by value because
// the handlers move strings and lists out of it.
Result<> DorvafsDeployment::apply(DorvafsDeploymentChange change, Time now) {
  // The finished text is passed as an argument and not as the format, since a deployment name in
  // it could contain braces.
  auto refuse = [](std::string text) -> Result<Effect> { return conflict("{}", text); };
  const auto effect = TRY(change.match(
      [&](Change::State& move) -> Result<Effect> {
        // A move to the state already held is let through. It serves to replace the reason, in any
        // state.
        if (move.state != state) {
          // The allowed steps are planned to provisioning or failed, and provisioning to active or
          // failed. Planned to active is refused, and so is any step out of active, failed or
          // destroying.
          const bool allowed = (state == State::Planned && (move.state == State::Provisioning ||
                                                            move.state == State::Failed)) ||
                               (state == State::Provisioning &&
                                (move.state == State::Active || move.state == State::Failed));
          if (!allowed) {
            return refuse(fmt::format("DorvaFS deployment {} cannot go from {} to {}", name,
                                      name_of(state), name_of(move.state)));
          }
          state = move.state;
        }
        // Overwritten on each accepted move, so the reason of an earlier state does not linger
        // beside the new one.
        state_reason = std::move(move.reason);
        return Effect::Changed;
      },
      [&](Change::ProvisionJob& job) -> Result<Effect> {
        // The change names a zone without saying which kind it is, so both lists are searched. A
        // job ID stored earlier is replaced by the new one.
        for (auto& master : masters) {
          if (master.zone_uuid == job.zone_uuid) {
            master.provision_job_id = job.job_id;
            return Effect::Changed;
          }
        }
        for (auto& node : storage_nodes) {
          if (node.zone_uuid == job.zone_uuid) {
            node.provision_job_id = job.job_id;
            return Effect::Changed;
          }
        }
        // Reached when no master and no storage node has this zone UUID; nothing has been written
        // by then.
        return not_found();
      },
      [&](Change::RegisterStorageCluster& registration) -> Result<Effect> {
        // Registering the same cluster again succeeds, so the step can be repeated after an
        // interruption. Only a different ID is refused.
        if (storage_cluster_id && *storage_cluster_id != registration.cluster_id) {
          return refuse(fmt::format("DorvaFS deployment {} is already registered", name));
        }
        storage_cluster_id = registration.cluster_id;
        return Effect::Changed;
      },
      [&](Change::Upgrade& upgrade_change) -> Result<Effect> {
        TRY(apply_upgrade(std::move(upgrade_change.change)));
        return Effect::Changed;
      },
      [&](Change::DestroyBegin& begin) -> Result<Effect> {
        // A repeat by the operation that already holds the destroy. The state must be tested too,
        // because DestroyEnd leaves the operation ID in place: after a failed destroy the same ID
        // may begin again and has to go through the checks below.
        if (destroy_operation_id == begin.operation_id && state == State::Destroying) {
          return Effect::Untouched;
        }
        // A second operation may take over a running destroy only by naming its present holder. If
        // A holds it, B succeeds with replaces set to A. If C has taken over in the meantime, B no
        // longer matches and is refused.
        const bool takes_over =
            state == State::Destroying && begin.replaces == destroy_operation_id;
        // Planned and provisioning deployments cannot begin a destroy. A planned one can be
        // deleted directly, as check_deletable shows.
        if (state != State::Active && state != State::Failed && !takes_over) {
          return refuse(fmt::format("DorvaFS deployment {} is {}", name, name_of(state)));
        }
        // A destroy must not remove zones that an upgrade is working on. This holds for a takeover
        // as well.
        if (upgrade && upgrade->state == DorvafsUpgradeState::Running) {
          return refuse(fmt::format("DorvaFS deployment {} is being upgraded by operation {}", name,
                                    upgrade->operation_id.to_string()));
        }
        // From here on the new operation is the holder: require_destroyer and DestroyEnd accept
        // its ID and refuse that of the operation it replaced.
        state = State::Destroying;
        state_reason.reset();
        destroy_operation_id = begin.operation_id;
        return Effect::Changed;
      },
      [&](Change::AddGatewayStorageIps& add) -> Result<Effect> {
        // This test must come before the next one. After a change from r1 to r2 the record is at
        // r2, so a repeat that still expects r1 would otherwise be refused although it has already
        // been applied.
        if (revision == add.new_revision) return Effect::Untouched;
        // The caller worked from an older list; storing its list could drop addresses added since
        // then.
        if (revision != add.expected_revision) {
          return refuse(fmt::format("DorvaFS deployment {} changed; read it again", name));
        }
        // The change carries the whole new list, not just the additions, so each present address
        // must occur in it. With A and B stored, the list A, B, C is accepted, while A, C is
        // refused because of B.
        for (const auto address : gateway_storage_ips) {
          if (std::ranges::find(add.ips, address) == add.ips.end()) {
            return refuse(
                fmt::format("gateway storage address {} cannot be removed", address.to_string()));
          }
        }
        // The limit applies to the full new list, and a list of exactly that many is accepted.
        if (add.ips.size() > DORVAFS_MOST_GATEWAY_IPS) {
          return refuse(
              fmt::format("at most {} gateway storage addresses", DORVAFS_MOST_GATEWAY_IPS));
        }
        // List and revision are replaced together, since the revision is what later changes are
        // compared with.
        gateway_storage_ips = std::move(add.ips);
        revision = std::move(add.new_revision);
        return Effect::Changed;
      },
      [&](Change::DestroyEnd& end) -> Result<Effect> {
        // An operation that has been taken over can no longer end the destroy. A second end by the
        // same operation is refused too, as the state has then left destroying.
        if (state != State::Destroying || destroy_operation_id != end.operation_id) {
          return refuse(fmt::format("DorvaFS deployment {} is not being destroyed by operation {}",
                                    name, end.operation_id.to_string()));
        }
        if (end.state != State::Active && end.state != State::Failed) {
          return refuse(
              fmt::format("a destroy ends in active or failed, not {}", name_of(end.state)));
        }
        state = end.state;
        state_reason = std::move(end.reason);
        return Effect::Changed;
      }));
  // A recognised repeat does not count as an update, so the time stays that of the change that was
  // really made.
  if (effect == Effect::Changed) updated_at = now;
  return {};
}

// Copies field by field, as the record stays in use. Besides the secrets, the admin port, the
// revision, the internal UUID and the destroying operation are not passed on.
DorvafsDeploymentView DorvafsDeployment::view() const {
  DorvafsDeploymentView view{.id = id,
                             .name = name,
                             .image_uuid = image_uuid,
                             .image_stamp = image_stamp,
                             .region = region,
                             .control_network = control_network,
                             .storage_network = storage_network,
                             .gateway_storage_ips = gateway_storage_ips,
                             .storage_cluster_id = storage_cluster_id,
                             .state = state,
                             .state_reason = state_reason,
                             .upgrade = upgrade,
                             .created_at = created_at,
                             .updated_at = updated_at};
  // Masters come first and then the storage nodes, each in stored order. Labels and disk size have
  // no place in the shared zone type.
  for (const auto& master : masters) {
    view.zones.push_back({.role = "master",
                          .alias = master_alias(master.node_id),
                          .cn_uuid = master.cn_uuid,
                          .control_ip = master.control_ip,
                          .storage_ip = master.storage_ip,
                          .zone_uuid = master.zone_uuid,
                          .provision_job_id = master.provision_job_id});
  }
  for (const auto& node : storage_nodes) {
    view.zones.push_back({.role = "storage",
                          .alias = storage_alias(node.index),
                          .cn_uuid = node.cn_uuid,
                          .control_ip = node.control_ip,
                          .storage_ip = node.storage_ip,
                          .zone_uuid = node.zone_uuid,
                          .provision_job_id = node.provision_job_id});
  }
  return view;
}

// Lets an operation check that it still holds the destroy before it goes on; a takeover by another
// one makes this fail.
Result<> DorvafsDeployment::require_destroyer(const Uuid& operation_id) const {
  if (state == State::Destroying && destroy_operation_id == operation_id) return {};
  return conflict("DorvaFS deployment {} is not being destroyed by operation {}", name,
                  operation_id.to_string());
}

// The two dots at the end mark that fields are left out. Placements are printed in full, so a
// secret must not be added to them.
std::string DorvafsDeployment::debug_text() const {
  return fmt::format(
      "DorvafsDeployment {{ id: {}, name: {}, state: {}, masters: {}, storage_nodes: {}, .. }}",
      id.to_string(), record::to_debug(name), record::declared_name(state),
      record::to_debug(masters), record::to_debug(storage_nodes));
}

// Refuses active, provisioning and destroying deployments, whose zones may exist.
Result<> DorvafsDeployment::check_deletable() const {
  if (state == State::Planned || state == State::Failed) return {};
  return conflict("DorvaFS deployment {} is {}", name, name_of(state));
}

Error dorvafs_deployment_exists(const DorvafsDeployment& deployment) {
  return conflict("DorvaFS deployment {} already exists", deployment.name);
}

// A null pointer means that the deployment was not found, which is reported here as a conflict and
// not as NotFound. The upgrade is not looked at, so an active deployment passes while one is
// running.
Result<> require_serving(const DorvafsDeployment* deployment) {
  if (!deployment) return conflict("the filesystem's DorvaFS deployment does not exist");
  if (deployment->state == State::Active) return {};
  return conflict("DorvaFS deployment {} is {}", deployment->name, name_of(deployment->state));
}

}  // namespace corvel::store
