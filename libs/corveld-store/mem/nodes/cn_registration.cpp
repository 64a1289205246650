// A node's registration record through its life: anonymous registration (auto-approved in an open
// window), approval with its credential, disabling, its role and the status it reports, and the
// page of nodes. Registration, approval and disabling replace the revision stamp first.
#include "corveld-store/base/scrub.hpp"
#include "corveld-store/compute/enrolment_windows.hpp"
#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/nodes/nodes.hpp"
#include "corveld-store/mem/nodes/unique_codes.hpp"
#include "corveld-store/mem/routines/billing_revision.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/ledger.hpp"

namespace corvel::store::mem {
namespace {

/// How long a claim code approves its node.
constexpr uint64_t CLAIM_CODE_SECONDS = 3600;

}  // namespace

// Ends the node's first open interval and records what ended it; with none open, nothing changes.
// For a node with one interval closed at 20 and another open since 30, a call at 40 skips the
// first and closes the second at 40. `delete_cn` uses it as well as `disable_cn`.
void close_cn_metering_expectation(Inner& inner, const Uuid& server_uuid, Time now,
                                   MeteringExpectationTransition by) {
  auto& expectations = inner.ledger->metering_expectations;
  // Keys sort by node and then by time, so the search starts at the node's earliest interval and
  // the loop stops at the first key of another node.
  for (auto at = expectations.lower_bound({server_uuid, Time{}});
       at != expectations.end() && at->first.first == server_uuid; ++at) {
    // An interval that has ended keeps its original end and reason.
    if (at->second.expected_until) continue;
    at->second.expected_until = now;
    at->second.closed_by = by;
    return;
  }
}

// Builds a fresh record instead of editing the stored one, so whatever is not carried over below,
// such as an earlier approval time or bound key, is dropped. The result is either approved at once
// or pending with a claim code that has a deadline.
Result<Cn> MemComputeNodes::register_cn(const Uuid& server_uuid, std::string hostname,
                                        std::optional<Ipv4Addr> admin_ip, record::Value sysinfo,
                                        Time now) {
  record::Value scrubbed = scrub_sysinfo_secrets(std::move(sysinfo));
  const Uuid token = frame_.random_uuid();
  const RandomBytes random = [&](size_t count) { return frame_.random_bytes(count); };
  return frame_.change(
      {writes("register_cn"), revision_stamp_may_change}, [&](Inner& inner) -> Result<Cn> {
        replace_revision_stamp(inner, token);
        ComputeArea& compute = *inner.compute;
        Cns& cns = compute.cns;
        const Cn* existing = cns.find(server_uuid);
        // A known node must pass this before its record is replaced; an unknown one has nothing to
        // check.
        if (existing) TRY(check_reregistration(*existing));
        // The node's own codes are given up by its new registration.
        auto code_taken = [&](std::string_view c) {
          const Uuid* holder = cns.cn_by_claim_code.find(c);
          return holder && *holder != server_uuid;
        };
        auto token_taken = [&](std::string_view t) {
          const Uuid* holder = cns.cn_by_poll_token.find(t);
          return holder && *holder != server_uuid;
        };

        Cn cn{.server_uuid = server_uuid,
              .hostname = std::move(hostname),
              .admin_ip = admin_ip,
              .state = CnState::Pending,
              .registered_at = now,
              .last_seen = now,
              .sysinfo = std::move(scrubbed)};
        bool approved = false;
        // A known node keeps its role and first registration time but gets new codes. It does not
        // draw on the auto-approval window, so registering again leaves it pending even while that
        // window is open.
        if (existing) {
          cn.role = existing->role;
          cn.registered_at = existing->registered_at;
          cn.claim_code = mem_unique_claim_code(random, code_taken);
          cn.poll_token = mem_unique_poll_token(random, token_taken);
        } else {
          AutoApproval approval = take_auto_approval(compute.auto_approve_window, now);
          // The window is stored back whether or not it approved the node, so the next
          // registration sees what this one used.
          compute.auto_approve_window = std::move(approval.window);
          approved = approval.approved;
          cn.poll_token = mem_unique_poll_token(random, token_taken);
          // An auto-approved node needs no claim code, but it still gets a poll token.
          if (!approved) cn.claim_code = mem_unique_claim_code(random, code_taken);
        }
        if (approved) {
          cn.state = CnState::Approved;
          cn.approved_at = now;
        } else {
          // The deadline is counted from this registration: a node registering at 10:00 has until
          // 11:00. A known node that registers again also comes through here, so its new code gets
          // a full hour.
          cn.claim_code_expires_at = deadline_after(now, CLAIM_CODE_SECONDS);
        }
        // Putting the whole record back also updates the code indexes, so a replaced claim code or
        // poll token stops leading to the node.
        TRY(cns.put(server_uuid, cn));
        return cn;
      });
}

// Binds the key and leaves the credential on the record, where the node collects it once through
// `consume_cn_pending_credential`. The poll token is left alone because that call looks the node
// up by it.
Result<Cn> MemComputeNodes::approve_cn(const Uuid& server_uuid, const Uuid& api_key_id,
                                       std::string credential, TicketKey key_1, TicketKey key_2,
                                       TicketKey key_3, Time now) {
  const Uuid token = frame_.random_uuid();
  return frame_.change(
      {writes("approve_cn"), revision_stamp_may_change}, [&](Inner& inner) -> Result<Cn> {
        replace_revision_stamp(inner, token);
        Cns& cns = inner.compute->cns;
        Cn cn = *TRY(stored(cns, server_uuid));
        // A disabled node is answered as if it had no record, so approval alone cannot bring it
        // back.
        if (cn.state == CnState::Disabled) return not_found();
        // The test is on the bound key and not on the state, so a node that was auto-approved at
        // registration, and has no key yet, can still be given one here.
        if (cn.bound_api_key_id) {
          return conflict("cn already has a bound api key; disable + re-approve to rotate");
        }
        cn.state = CnState::Approved;
        // A node approved earlier keeps its first approval time; the time of this call is used
        // when there was none.
        if (!cn.approved_at) cn.approved_at = now;
        // The claim code has served its purpose, and clearing it before the put takes it out of
        // the index.
        cn.claim_code.reset();
        cn.claim_code_expires_at.reset();
        cn.bound_api_key_id = api_key_id;
        cn.pending_credential = std::move(credential);
        cn.ticket_key_1 = key_1;
        cn.ticket_key_2 = key_2;
        cn.ticket_key_3 = key_3;
        TRY(cns.put(server_uuid, cn));
        return cn;
      });
}

Result<Cn> MemComputeNodes::disable_cn(const Uuid& server_uuid) {
  const Uuid token = frame_.random_uuid();
  return frame_.change({writes("disable_cn"), revision_stamp_may_change},
                       [&](Inner& inner) -> Result<Cn> {
                         replace_revision_stamp(inner, token);
                         Cns& cns = inner.compute->cns;
                         Cn cn = *TRY(stored(cns, server_uuid));
                         cn.state = CnState::Disabled;
                         cn.claim_code.reset();
                         cn.claim_code_expires_at.reset();
                         // A credential the node has not collected yet is withdrawn. The poll
                         // token still finds the record, but the hand-over then returns nothing.
                         cn.pending_credential.reset();
                         TRY(cns.put(server_uuid, cn));
                         // Metering ends with the disabling, at the frame's time since the caller
                         // passes none. Disabling the node again finds no open interval and leaves
                         // the recorded end as it is.
                         close_cn_metering_expectation(inner, server_uuid, frame_.now(),
                                                       MeteringExpectationTransition::CnDisabled);
                         return cn;
                       });
}

Result<Cn> MemComputeNodes::set_cn_role(const Uuid& server_uuid, CnRole role) {
  return frame_.change(writes("set_cn_role"), [&](Inner& inner) -> Result<Cn> {
    Cns& cns = inner.compute->cns;
    // A node without a record fails here, so a role cannot be set ahead of registration.
    Cn cn = *TRY(stored(cns, server_uuid));
    cn.role = role;
    TRY(cns.put(server_uuid, cn));
    return cn;
  });
}

// Replaces the whole previous status without merging, and counts as a sign of life by moving the
// last-seen time too.
Result<> MemComputeNodes::update_cn_status(const Uuid& server_uuid, record::Value status,
                                           Time now) {
  return frame_.change(writes("update_cn_status"), [&](Inner& inner) -> Result<> {
    Cns& cns = inner.compute->cns;
    // Confirms the record exists, since the next line reaches into the table without a check of
    // its own.
    TRY(stored(cns, server_uuid));
    auto& cn = cns.in_place().at(server_uuid);  // neither field is an index's key
    cn.last_status = std::move(status);
    cn.last_seen = now;
    return {};
  });
}

// Pages by node id: `after` is the id to continue from, and nullopt starts at the beginning.
Result<Page<Cn>> MemComputeNodes::list_cns_page(const std::optional<Uuid>& after, uint64_t limit) {
  return frame_.look(reads("list_cns_page"), [&](const Inner& inner) -> Result<Page<Cn>> {
    const Cns& cns = inner.compute->cns;
    std::vector<Uuid> ids;
    ids.reserve(cns.size());
    // Ids are gathered instead of records, so a call copies one id per node here and leaves the
    // larger records to the lookup passed below.
    for (const auto& [id, cn] : cns) ids.push_back(id);
    return index_page<Cn>(std::move(ids), after, limit, MAX_PAGE,
                          [&](const Uuid& id) { return cns.find(id); });
  });
}

}  // namespace corvel::store::mem
