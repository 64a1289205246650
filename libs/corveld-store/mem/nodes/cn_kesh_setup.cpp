// The node agent's side of a setup attempt: the one hand-over of the node's bundle, the outcome it
// reports, and the completion or failure that ends the attempt. Completion and failure name the
// attempt's epoch, so a superseded attempt changes nothing; completion replaces the revision stamp
// first.
#include "corveld-store/base/validate.hpp"
#include "corveld-store/compute/platform_image.hpp"
#include "corveld-store/mem/boot/boot_identity.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/nodes/nodes.hpp"
#include "corveld-store/mem/routines/billing_revision.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {
namespace {

/// Enrols to the node the enrolling boot records of the MACs it reported, to boot `pi` next. A MAC
/// that does not read as one, or has no record, is passed over.
Result<> bind_boot_records(Inner& inner, const Uuid& server_uuid, const std::string& pi,
                           const std::vector<std::string>& macs) {
  for (const std::string& text : macs) {
    Result<std::string> mac = canonical_mac(text);
    if (!mac) continue;
    const BootRecord* found = inner.compute->cn_boots.find(*mac);
    if (!found) continue;
    BootRecord record = *found;
    if (enroll_for_server(record, server_uuid, pi)) TRY(store_cn_boot(inner, std::move(record)));
  }
  return {};
}

}  // namespace

Result<std::optional<KeshSetupBundle>> MemComputeNodes::consume_kesh_setup_bundle(
    const Uuid& server_uuid) {
  return frame_.change(writes("consume_kesh_setup_bundle"),
                       [&](Inner& inner) -> Result<std::optional<KeshSetupBundle>> {
                         Cns& cns = inner.compute->cns;
                         TRY(stored(cns, server_uuid));
                         // Only the credential leaves the record, and no index keys it.
                         return take_setup_bundle(cns.in_place().at(server_uuid));
                       });
}

Result<Cn> MemComputeNodes::record_setup_outcome(const Uuid& server_uuid, SetupOutcome outcome,
                                                 Time now) {
  return frame_.change(writes("record_setup_outcome"), [&](Inner& inner) -> Result<Cn> {
    Cns& cns = inner.compute->cns;
    Cn cn = *TRY(stored(cns, server_uuid));
    TRY(check_setup_outcome(cn));
    if (apply_setup_outcome(cn, std::move(outcome), now)) TRY(cns.put(server_uuid, cn));
    return cn;
  });
}

Result<std::optional<SetupOutcome>> MemComputeNodes::take_setup_outcome(const Uuid& server_uuid) {
  return frame_.look(reads("take_setup_outcome"),
                     [&](const Inner& inner) -> Result<std::optional<SetupOutcome>> {
                       const Cn* cn = inner.compute->cns.find(server_uuid);
                       if (!cn) return std::nullopt;
                       return cn->setup_outcome;
                     });
}

Result<Cn> MemComputeNodes::complete_kesh_setup(const Uuid& server_uuid, Time now,
                                                const Uuid& epoch,
                                                const std::vector<std::string>& macs) {
  const Uuid token = frame_.random_uuid();
  return frame_.change({writes("complete_kesh_setup"), revision_stamp_may_change},
                       [&](Inner& inner) -> Result<Cn> {
                         replace_revision_stamp(inner, token);
                         Cns& cns = inner.compute->cns;
                         Cn cn = *TRY(stored(cns, server_uuid));
                         if (cn.state == CnState::Approved)
                           return cn;  // completed before, under any epoch
                         TRY(check_setup_completion(cn, epoch));
                         complete_setup(cn, now);
                         TRY(cns.put(server_uuid, cn));
                         // A node whose image was never pinned completes all the same, with its
                         // records unbound.
                         if (cn.setup_pi && valid_pi_stamp(*cn.setup_pi)) {
                           TRY(bind_boot_records(inner, server_uuid, *cn.setup_pi, macs));
                         }
                         return cn;
                       });
}

Result<Cn> MemComputeNodes::fail_kesh_setup(const Uuid& server_uuid, std::string error, Time now,
                                            const std::optional<Uuid>& epoch) {
  return frame_.change(writes("fail_kesh_setup"), [&](Inner& inner) -> Result<Cn> {
    Cns& cns = inner.compute->cns;
    Cn cn = *TRY(stored(cns, server_uuid));
    TRY(check_setup_failure(cn, epoch));
    // A key deleted already is revoked already; the table drops its lookup id with it.
    if (cn.bound_api_key_id) inner.tenancy->api_keys.erase(*cn.bound_api_key_id);
    fail_setup(cn, std::move(error), now);
    TRY(cns.put(server_uuid, cn));
    return cn;
  });
}

}  // namespace corvel::store::mem
