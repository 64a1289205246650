// The node agent's side of enrolment: the announcement that makes an unknown node await setup
// (admitted by the boot policy or the kesh enrolment window) or refreshes a known one, the
// authenticated refresh that completes a setup, and the one handover of the pending credential.
#include <utility>

#include "corveld-store/base/scrub.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/nodes/nodes.hpp"
#include "corveld-store/mem/nodes/unique_codes.hpp"
#include "corveld-store/mem/routines/billing_revision.hpp"

namespace corvel::store::mem {

// An unknown node that is not admitted gets an empty result, not an error, and no record. A known
// node skips the admission test, so it can refresh its record even when the policy and the window
// would turn a new node away.
Result<std::optional<Cn>> MemComputeNodes::announce_cn_via_kesh(const Uuid& server_uuid,
                                                                std::string hostname,
                                                                std::optional<Ipv4Addr> admin_ip,
                                                                record::Value sysinfo, Time now) {
  // Scrubbing comes before the branch below, so a refreshed record and a new one both store the
  // scrubbed value.
  record::Value scrubbed = scrub_sysinfo_secrets(std::move(sysinfo));
  const RandomBytes random = [&](size_t count) { return frame_.random_bytes(count); };
  return frame_.change(
      writes("announce_cn_via_kesh"), [&](Inner& inner) -> Result<std::optional<Cn>> {
        ComputeArea& compute = *inner.compute;
        Cns& cns = compute.cns;
        if (const Cn* known = cns.find(server_uuid)) {
          // The check runs before the copy is made and put back, so a refused announcement leaves
          // the stored record as it was.
          TRY(check_kesh_announcement(*known));
          Cn cn = *known;
          apply_kesh_announcement(cn, std::move(hostname), admin_ip, std::move(scrubbed), now);
          TRY(cns.put(server_uuid, cn));
          return cn;
        }
        // Having no boot policy counts as auto-enrolment being on. A policy with `auto_enroll`
        // false is what sends the node to the enrolment window.
        const bool auto_enroll = !compute.cn_boot_policy || compute.cn_boot_policy->auto_enroll;
        if (!auto_enroll) {
          KeshAdmission admission = take_kesh_admission(compute.kesh_enroll_window, now);
          // The window is written back before the answer is tested, so whatever taking an
          // admission did to it is kept on a refusal too.
          compute.kesh_enroll_window = std::move(admission.window);
          if (!admission.admitted) return std::nullopt;
        }
        // The node has no record at this point, so a holder of the token must be another node.
        // `register_cn` also handles known nodes and has to make an exception for the node's own
        // codes.
        auto token_taken = [&](std::string_view t) {
          return cns.cn_by_poll_token.find(t) != nullptr;
        };
        Cn cn{.server_uuid = server_uuid,
              .hostname = std::move(hostname),
              .admin_ip = admin_ip,
              .state = CnState::AwaitingSetup,
              .registered_at = now,
              .last_seen = now,
              .sysinfo = std::move(scrubbed),
              .poll_token = mem_unique_poll_token(random, token_taken)};
        TRY(cns.put(server_uuid, cn));
        return cn;
      });
}

Result<Cn> MemComputeNodes::refresh_cn_registration(const Uuid& server_uuid, CnRefresh refresh,
                                                    Time now) {
  refresh.sysinfo = scrub_sysinfo_secrets(std::move(refresh.sysinfo));
  const Uuid token = frame_.random_uuid();
  return frame_.change(writes("refresh_cn_registration"), [&](Inner& inner) -> Result<Cn> {
    Cns& cns = inner.compute->cns;
    // The edit is made on a copy and then put back whole, so a failed check leaves the stored
    // record untouched.
    Cn cn = *TRY(stored(cns, server_uuid));
    TRY(check_registration_refresh(cn));
    if (apply_registration_refresh(cn, std::move(refresh), now)) {
      replace_revision_stamp(inner, token);
    }
    TRY(cns.put(server_uuid, cn));
    return cn;
  });
}

// An unknown token is an error, while a known token with nothing waiting gives an empty result. A
// caller can therefore tell a wrong token from a credential that was already collected.
Result<std::optional<std::string>> MemComputeNodes::consume_cn_pending_credential(
    std::string_view poll_token) {
  return frame_.change(writes("consume_cn_pending_credential"),
                       [&](Inner& inner) -> Result<std::optional<std::string>> {
                         Cns& cns = inner.compute->cns;
                         const Uuid* id = cns.cn_by_poll_token.find(poll_token);
                         if (!id) return not_found();
                         const Uuid server_uuid = *id;
                         // Makes sure the index entry leads to a stored record before `at` reaches
                         // for it.
                         TRY(stored(cns, server_uuid));
                         Cn& cn =
                             cns.in_place().at(server_uuid);  // the credential is no index's key
                         // Reading and clearing are one step: the first call returns the
                         // credential and leaves the field empty, so a second call with the same
                         // token returns nullopt until a new approval sets another.
                         return std::exchange(cn.pending_credential, std::nullopt);
                       });
}

}  // namespace corvel::store::mem
