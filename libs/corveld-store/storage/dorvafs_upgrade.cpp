/*
 * Plans an image upgrade of a deployment and moves its record from step to step; nothing here
 * touches a zone. `upgrade_blocker` tells whether one may start, `upgrade_plan` builds the record
 * without storing it, and `apply_upgrade` is where the deployment changes. The usual order is
 * Begin with a planned record, Zone changes as each zone moves, then Finish or Fail. Each change
 * carries the operation id, which ties it to the one upgrade that the deployment keeps. The
 * deployment's own image changes only at Finish.
 */
#include "corveld-store/storage/dorvafs_upgrade.hpp"

#include <algorithm>

#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/storage/dorvafs_deployment.hpp"

namespace corvel::store {

CORVEL_ENUM(DorvafsZoneRole, MEMBER(Master, "master"), MEMBER(Storage, "storage"));

// `Unknown` does not count as running, so it does not block a new upgrade; Zone and Finish changes
// are refused in it, while Fail is accepted.
CORVEL_ENUM(DorvafsUpgradeState, doc("Lifecycle of one [`DorvafsUpgrade`]."),
            MEMBER(Running, "running"),
            MEMBER(Completed, "completed").doc("Every zone it covers runs the target image."),
            MEMBER(Failed, "failed")
                .doc("It stopped; zones it had moved were put back on their old image."),
            MEMBER(Unknown, "unknown").catch_all());

CORVEL_ENUM(
    DorvafsUpgradeZonePhase, doc("Where one zone stands in an upgrade."),
    MEMBER(Pending, "pending"),
    MEMBER(Reprovisioning, "reprovisioning")
        .doc("Its reprovision job was written; the job id is recorded."),
    MEMBER(Upgraded, "upgraded")
        .doc("It runs the target image and the cluster was healthy after it."),
    MEMBER(Reverting, "reverting").doc("Its reprovision back to `from_image_uuid` was written."),
    MEMBER(Reverted, "reverted"), MEMBER(Unknown, "unknown").catch_all());

CORVEL_RECORD(DorvafsUpgradeRequest, omit_absent, doc("What an operator asks for."),
              FIELD(image_uuid), FIELD(image_stamp),
              FIELD(storage).defaulted().doc("Upgrade the storage nodes too, under a repair hold."),
              FIELD(dry_run).defaulted().doc(
                  "Check the deployment and the cluster and return the plan; start nothing."));

CORVEL_RECORD(DorvafsUpgradeZone, omit_absent, FIELD(zone_uuid), FIELD(alias), FIELD(role),
              FIELD(cn_uuid),
              FIELD(from_image_uuid)
                  .doc("The image the zone ran when the upgrade began; an unwind puts it back on "
                       "this one."),
              FIELD(phase),
              FIELD(job_id).doc("The job of the current phase: the reprovision, or the revert."));

CORVEL_RECORD(DorvafsUpgrade, omit_absent,
              doc("One image upgrade of a deployment. The last one stays on the record."),
              FIELD(operation_id).doc("The operation that runs it."), FIELD(state),
              FIELD(from_image_uuid), FIELD(from_image_stamp), FIELD(to_image_uuid),
              FIELD(to_image_stamp), FIELD(storage).doc("Storage nodes are upgraded too."),
              FIELD(zones).doc("The zones it covers, in the order it upgrades them."),
              FIELD(reason), FIELD(started_at), FIELD(finished_at));

CORVEL_RECORD(
    DorvafsUpgradePlan, omit_absent, doc("The answer to a [`DorvafsUpgradeRequest`]."),
    FIELD(deployment_id), FIELD(operation_id).doc("The operation, unless this was a dry run."),
    FIELD(dry_run), FIELD(upgrade),
    FIELD(problems).omit_empty().doc("Why the upgrade would stop at once, found by a dry run."));

CORVEL_NEWTYPE(UpgradeChange::Begin, upgrade);
CORVEL_RECORD(UpgradeChange::Zone, expected_as("struct variant UpgradeChange::Zone"),
              FIELD(operation_id), FIELD(zone_uuid), FIELD(phase), FIELD(job_id));
CORVEL_RECORD(UpgradeChange::Finish, expected_as("struct variant UpgradeChange::Finish"),
              FIELD(operation_id), FIELD(at));
CORVEL_RECORD(UpgradeChange::Fail, expected_as("struct variant UpgradeChange::Fail"),
              FIELD(operation_id), FIELD(reason), FIELD(at));
CORVEL_UNION(UpgradeChange, expected_as("enum UpgradeChange"), ALTERNATIVE(Begin, "Begin"),
             ALTERNATIVE(Zone, "Zone"), ALTERNATIVE(Finish, "Finish"), ALTERNATIVE(Fail, "Fail"));

CORVEL_RECORD(DorvafsZoneReprovisionResult, doc("What one `ReprovisionDorvafsInfraZone` job did."),
              FIELD(zone_uuid), FIELD(image_uuid).doc("The image the zone runs now."),
              FIELD(data_dataset_guid)
                  .doc("ZFS GUID of `zones/<zone_uuid>/data`, the same before and after."),
              FIELD(reprovisioned).doc("`false` when the zone already ran the image."));

// Null when the upgrade does not cover the zone. The pointer leads into `zones`, so it must not be
// kept across a change to that vector.
const DorvafsUpgradeZone* DorvafsUpgrade::zone(const Uuid& zone_uuid) const {
  const auto found = std::ranges::find(zones, zone_uuid, &DorvafsUpgradeZone::zone_uuid);
  return found == zones.end() ? nullptr : &*found;
}

namespace {

std::string not_active(const DorvafsDeployment& d) {
  return fmt::format("DorvaFS deployment {} is {}; only an active deployment is upgraded", d.name,
                     record::wire_name(d.state));
}

// Reads `d.upgrade` unchecked, so call it only after `running` has returned true.
std::string already_running(const DorvafsDeployment& d) {
  return fmt::format("DorvaFS deployment {} is already being upgraded by operation {}", d.name,
                     d.upgrade->operation_id.to_string());
}

bool running(const std::optional<DorvafsUpgrade>& upgrade) {
  return upgrade && upgrade->state == DorvafsUpgradeState::Running;
}

// Stands alike for no upgrade, another operation's upgrade and a zone that is not covered; the
// caller can't tell these apart from the error.
Error not_found() {
  return Error::of(StoreError{StoreError::NotFound{}});
}

Error not_running(const DorvafsUpgrade& upgrade) {
  return conflict("upgrade {} is {}", upgrade.operation_id.to_string(),
                  record::wire_name(upgrade.state));
}

}  // namespace

// Applies the same two tests, in the same order and with the same texts, as a Begin change, so a
// caller can learn of a refusal beforehand. It does not look at the target image.
std::optional<std::string> DorvafsDeployment::upgrade_blocker() const {
  if (state != DorvafsDeploymentState::Active) return not_active(*this);
  if (running(upgrade)) return already_running(*this);
  return std::nullopt;
}

// `current` pairs a zone with the image it runs now. A zone without a pair is taken to run the
// deployment's image, so the caller must list those that run another, such as storage nodes left
// out of an earlier upgrade.
DorvafsUpgrade DorvafsDeployment::upgrade_plan(const Uuid& operation_id,
                                               const DorvafsUpgradeRequest& request,
                                               std::span<const std::pair<Uuid, Uuid>> current,
                                               Time now) const {
  DorvafsUpgrade planned{.operation_id = operation_id,
                         .from_image_uuid = image_uuid,
                         .from_image_stamp = image_stamp,
                         .to_image_uuid = request.image_uuid,
                         .to_image_stamp = request.image_stamp,
                         .storage = request.storage,
                         .started_at = now};
  auto add = [&](const Uuid& zone, const Uuid& cn, std::string alias, DorvafsZoneRole role) {
    const auto pair = std::ranges::find(current, zone, &std::pair<Uuid, Uuid>::first);
    const auto running_image = pair == current.end() ? image_uuid : pair->second;
    // A zone already on the target starts as Upgraded, so it does not hold up Finish. With
    // deployment image A, target B and pairs that put only the second zone on B, the first is
    // Pending from A and the second Upgraded from B.
    planned.zones.push_back({.zone_uuid = zone,
                             .alias = std::move(alias),
                             .role = role,
                             .cn_uuid = cn,
                             .from_image_uuid = running_image,
                             .phase = running_image == request.image_uuid
                                          ? DorvafsUpgradeZonePhase::Upgraded
                                          : DorvafsUpgradeZonePhase::Pending});
  };
  // Sorted as a copy, since the method is const and the deployment keeps its own order. Node ids
  // 3, 1, 2 are visited as 1, 2, 3, with aliases numbered 0, 1, 2.
  auto by_node = masters;
  std::ranges::stable_sort(by_node, {}, &DorvafsMasterPlacement::node_id);
  for (const auto& master : by_node) {
    add(master.zone_uuid, master.cn_uuid, master_alias(master.node_id), DorvafsZoneRole::Master);
  }
  // Storage nodes are added after the masters, which gives `zones` its promised order.
  if (request.storage) {
    auto by_index = storage_nodes;
    std::ranges::stable_sort(by_index, {}, &DorvafsStoragePlacement::index);
    for (const auto& node : by_index) {
      add(node.zone_uuid, node.cn_uuid, storage_alias(node.index), DorvafsZoneRole::Storage);
    }
  }
  return planned;
}

// `change` is taken by value so that the handlers can move the record and the reason out of it.
// Each handler makes its checks before its first write, so a refused change leaves the deployment
// as it was.
Result<> DorvafsDeployment::apply_upgrade(UpgradeChange change) {
  return change.match(
      [&](UpgradeChange::Begin& begin) -> Result<> {
        // Comes before the other checks so that a repeated Begin succeeds even when the upgrade is
        // running or has ended; the stored record and its progress are kept, not replaced by the
        // new copy.
        if (upgrade && upgrade->operation_id == begin.upgrade.operation_id) return {};
        if (state != DorvafsDeploymentState::Active) return conflict("{}", not_active(*this));
        if (running(upgrade)) return conflict("{}", already_running(*this));
        if (begin.upgrade.to_image_uuid.is_nil()) return conflict("the target image uuid is nil");
        // Replaces the record of the previous upgrade, whether that completed or failed.
        upgrade = std::move(begin.upgrade);
        return {};
      },
      [&](UpgradeChange::Zone& step) -> Result<> {
        if (!upgrade || upgrade->operation_id != step.operation_id) return not_found();
        // Zone changes need a running upgrade, so the Reverting and Reverted steps of an unwind
        // must be recorded before Fail.
        if (upgrade->state != DorvafsUpgradeState::Running) return not_running(*upgrade);
        const auto zone =
            std::ranges::find(upgrade->zones, step.zone_uuid, &DorvafsUpgradeZone::zone_uuid);
        if (zone == upgrade->zones.end()) return not_found();
        // No order of phases is enforced here. The job id is replaced along with the phase, so a
        // step without a job clears the earlier one.
        zone->phase = step.phase;
        zone->job_id = step.job_id;
        return {};
      },
      [&](UpgradeChange::Finish& finish) -> Result<> {
        if (!upgrade) return not_found();
        // A repeated Finish succeeds and keeps the first finish time.
        if (upgrade->operation_id == finish.operation_id &&
            upgrade->state == DorvafsUpgradeState::Completed) {
          return {};
        }
        if (upgrade->operation_id != finish.operation_id) return not_found();
        if (upgrade->state != DorvafsUpgradeState::Running) return not_running(*upgrade);
        // One zone short of Upgraded refuses the whole change, an Unknown phase included; an empty
        // list passes.
        for (const auto& zone : upgrade->zones) {
          if (zone.phase != DorvafsUpgradeZonePhase::Upgraded) {
            return conflict("zone {} is not upgraded", zone.alias);
          }
        }
        upgrade->state = DorvafsUpgradeState::Completed;
        upgrade->finished_at = finish.at;
        // From here on, the target is the image that `upgrade_plan` assumes for zones without a
        // pair.
        image_uuid = upgrade->to_image_uuid;
        image_stamp = upgrade->to_image_stamp;
        return {};
      },
      [&](UpgradeChange::Fail& fail) -> Result<> {
        if (!upgrade || upgrade->operation_id != fail.operation_id) return not_found();
        // A completed upgrade can't be turned into a failed one, as the deployment already names
        // the new image. A repeated Fail is accepted and overwrites the reason and the time.
        if (upgrade->state == DorvafsUpgradeState::Completed) {
          return conflict("upgrade {} already completed", fail.operation_id.to_string());
        }
        upgrade->state = DorvafsUpgradeState::Failed;
        upgrade->reason = std::move(fail.reason);
        upgrade->finished_at = fail.at;
        return {};
      });
}

}  // namespace corvel::store
