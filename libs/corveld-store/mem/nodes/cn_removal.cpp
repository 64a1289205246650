// Removing a node for good: refused while it is approved, setting up, or holds instances or a
// reservation; otherwise every row kept for the node goes with it, its boot records are
// decommissioned and its open metering interval is closed. The revision stamp is replaced first,
// whether or not anything is removed.
#include <set>
#include <string>
#include <vector>

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/base/validate.hpp"
#include "corveld-store/mem/boot/boot_identity.hpp"
#include "corveld-store/mem/nodes/nodes.hpp"
#include "corveld-store/mem/routines/billing_revision.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {
namespace {

/// Why the node may not be removed, if it may not.
Result<> check_removable(const ComputeArea& compute, const Cn& cn) {
  if (cn.state == CnState::Approved) {
    return conflict("cn is approved; disable it before removing");
  }
  if (cn.state == CnState::SettingUp) {
    return conflict("cn is {}; wait for setup to finish or fail before removing",
                    cn_state_name(cn.state));
  }
  return check_cn_unoccupied(compute, cn.server_uuid);
}

/// Decommissions the node's boot records: those bound to it, and unbound ones under one of
/// `macs` (in any form `canonical_mac` reads; others are ignored).
Result<> retire_boot_records(Inner& inner, const Uuid& server_uuid,
                             const std::vector<std::string>& macs) {
  std::set<std::string> given;
  for (const std::string& text : macs) {
    if (auto mac = canonical_mac(text)) given.insert(*std::move(mac));
  }
  std::vector<BootRecord> retired;
  for (const auto& [mac, record] : inner.compute->cn_boots) {
    const bool ours = record.server_uuid ? *record.server_uuid == server_uuid : given.contains(mac);
    if (ours) retired.push_back(record);
  }
  for (BootRecord& record : retired) {
    record.state = BootState::Decommissioned;
    TRY(store_cn_boot(inner, std::move(record)));  // gives up the server index it held
  }
  return {};
}

}  // namespace

Result<> check_cn_unoccupied(const ComputeArea& compute, const Uuid& server_uuid) {
  if (!compute.instances.instances_by_cn.ids(server_uuid).empty()) {
    return conflict("instances are still placed on this node; delete or migrate them first");
  }
  for (const auto& [key, reservation] : compute.cn_reservations) {
    if (key.first == server_uuid) {
      return conflict("a placement reservation is in flight for this node");
    }
  }
  return {};
}

Result<> MemComputeNodes::delete_cn(const Uuid& server_uuid, const std::vector<std::string>& macs) {
  const Uuid token = frame_.random_uuid();
  return frame_.change(
      {writes("delete_cn"), revision_stamp_may_change}, [&](Inner& inner) -> Result<> {
        replace_revision_stamp(inner, token);
        ComputeArea& compute = *inner.compute;
        const Cn* found = compute.cns.find(server_uuid);
        if (!found) return {};
        const Cn cn = *found;
        TRY(check_removable(compute, cn));

        if (cn.bound_api_key_id) inner.tenancy->api_keys.erase(*cn.bound_api_key_id);
        compute.cn_capacities.erase(server_uuid);
        compute.cn_placements.erase(server_uuid);
        compute.cn_load_summaries.erase(server_uuid);
        inner.net->cn_nic_tags.erase(server_uuid);
        const std::set<Uuid> legacy = compute.legacy_vms.legacy_vms_by_cn.ids(server_uuid);
        for (const Uuid& vm : legacy) compute.legacy_vms.erase(vm);
        TRY(retire_boot_records(inner, server_uuid, macs));
        close_cn_metering_expectation(inner, server_uuid, frame_.now(),
                                      MeteringExpectationTransition::CnRemoved);
        compute.cns.erase(server_uuid);  // and its claim-code and poll-token entries
        return {};
      });
}

}  // namespace corvel::store::mem
