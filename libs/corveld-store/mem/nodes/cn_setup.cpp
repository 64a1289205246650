// A node's setup approval and factory reset, which replace the revision stamp first, and the
// plain setters of its root password, console endpoint and last-seen time.
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/mem/boot/boot_identity.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/nodes/nodes.hpp"
#include "corveld-store/mem/routines/billing_revision.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {
namespace {

/// Returns the node's enrolled boot records to enrolling, bound to no server.
Result<> reopen_enrolment(Inner& inner, const Uuid& server_uuid) {
  ComputeArea& compute = *inner.compute;
  // The matches are collected first because the second loop stores boot records, which must not
  // happen while the table is being walked.
  std::vector<BootRecord> enrolled;
  for (const auto& [mac, record] : compute.cn_boots) {
    // An unbound record has no server id and so does not compare equal; records in other states,
    // such as decommissioned ones, stay as they are.
    if (record.state == BootState::Enrolled && record.server_uuid == server_uuid) {
      enrolled.push_back(record);
    }
  }
  for (BootRecord& record : enrolled) {
    // The server's hold on this MAC is released while the record still names the server. After the
    // resets below, the record no longer says which server it belonged to.
    release_cn_boot_server(inner, server_uuid, record.mac);
    record.state = BootState::Enrolling;
    record.server_uuid.reset();
    // The assigned image goes too, undoing what enrolment set when the setup completed, so the
    // next setup can assign another.
    record.assigned_pi.reset();
    TRY(store_cn_boot(inner, std::move(record)));
  }
  return {};
}

}  // namespace

// Starts a setup attempt under a new epoch. Completing the setup has to name that epoch, so a
// report left over from an earlier attempt does not finish this one.
Result<Cn> MemComputeNodes::approve_cn_for_setup(const Uuid& server_uuid, CnSetupGrant grant,
                                                 Time now) {
  const Uuid token = frame_.random_uuid();
  const Uuid epoch = frame_.random_uuid();
  return frame_.change(
      {writes("approve_cn_for_setup"), revision_stamp_may_change}, [&](Inner& inner) -> Result<Cn> {
        replace_revision_stamp(inner, token);
        ComputeArea& compute = *inner.compute;
        Cn cn = *TRY(stored(compute.cns, server_uuid));
        TRY(check_setup_approval(cn));
        // The image is pinned from the policy as it stands now. It is empty when there is no
        // policy or the policy names no image, and the setup can then still complete, but without
        // binding boot records.
        const std::optional<std::string> pi =
            compute.cn_boot_policy ? compute.cn_boot_policy->enrollment_pi : std::nullopt;
        approve_for_setup(cn, std::move(grant), pi, now, epoch);
        TRY(compute.cns.put(server_uuid, cn));
        return cn;
      });
}

// Both checks come before the first removal, so a node that may not be reset, or that still holds
// instances or a reservation, keeps its key and its boot records.
Result<Cn> MemComputeNodes::reset_cn_for_setup(const Uuid& server_uuid, std::string reason,
                                               Time now) {
  const Uuid token = frame_.random_uuid();
  return frame_.change({writes("reset_cn_for_setup"), revision_stamp_may_change},
                       [&](Inner& inner) -> Result<Cn> {
                         replace_revision_stamp(inner, token);
                         ComputeArea& compute = *inner.compute;
                         Cn cn = *TRY(stored(compute.cns, server_uuid));
                         TRY(check_factory_reset(cn));
                         TRY(check_cn_unoccupied(compute, server_uuid));
                         // The key is deleted using the id on the copied record, before
                         // `factory_reset` rewrites that copy. A node with no bound key skips
                         // this.
                         if (cn.bound_api_key_id)
                           inner.tenancy->api_keys.erase(*cn.bound_api_key_id);
                         factory_reset(cn, std::move(reason), now);
                         TRY(compute.cns.put(server_uuid, cn));  // its codes leave the indexes
                         // The boot records go back to enrolling so that the machine can be
                         // enrolled again; without this they would stay bound to a node that has
                         // been reset.
                         TRY(reopen_enrolment(inner, server_uuid));
                         return cn;
                       });
}

// Passing nullopt removes the stored password entry. The record is copied, edited and put back,
// and the updated copy is returned.
Result<Cn> MemComputeNodes::set_cn_root_password(const Uuid& server_uuid,
                                                 std::optional<std::string> root_shadow) {
  return frame_.change(writes("set_cn_root_password"), [&](Inner& inner) -> Result<Cn> {
    Cn cn = *TRY(stored(inner.compute->cns, server_uuid));
    cn.root_shadow = std::move(root_shadow);
    TRY(inner.compute->cns.put(server_uuid, cn));
    return cn;
  });
}

// Port and key are replaced as a pair, and nullopt clears the one it is given for, so changing the
// port alone means passing the current key again.
Result<> MemComputeNodes::set_cn_console_endpoint(const Uuid& server_uuid,
                                                  std::optional<uint16_t> port,
                                                  std::optional<TicketKey> key) {
  return frame_.change(writes("set_cn_console_endpoint"), [&](Inner& inner) -> Result<> {
    TRY(stored(inner.compute->cns, server_uuid));
    Cn& cn = inner.compute->cns.in_place().at(server_uuid);  // neither field is an index's key
    cn.console_port = port;
    cn.console_key = key;
    return {};
  });
}

// Stores the caller's time as given, without comparing it to the stored one, so an earlier time
// moves the value back.
Result<> MemComputeNodes::update_cn_last_seen(const Uuid& server_uuid, Time now) {
  return frame_.change(writes("update_cn_last_seen"), [&](Inner& inner) -> Result<> {
    TRY(stored(inner.compute->cns, server_uuid));
    // The field is written in place, without a full put, because no index is keyed by the
    // last-seen time.
    inner.compute->cns.in_place().at(server_uuid).last_seen = now;
    return {};
  });
}

}  // namespace corvel::store::mem
