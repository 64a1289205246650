// FoundationDB: the certificate authority, filled once; each member's certificate bundles by
// version; the status the store answers, queued answers first; the standing windows, one per
// operation; and the topology approvals, each consumed once. The store makes no key and asks no
// cluster: what it answers was placed in it.
#include <algorithm>

#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/mem/cluster/cluster.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/certificate_versions.hpp"
#include "corveld-store/mem/state/infra.hpp"

namespace corvel::store::mem {
namespace {

/// A standing window's key: the wire name of its operation.
std::string window_key(FdbTopologyOperation operation) {
  return std::string(record::wire_name(operation));
}

}  // namespace

Result<std::optional<FdbCaRecord>> MemCluster::get_fdb_ca() {
  // Empty until an authority has been filled in; the read does not create one.
  return frame_.look(
      reads("get_fdb_ca"),
      [](const Inner& inner) -> Result<std::optional<FdbCaRecord>> { return inner.infra->fdb_ca; });
}

Result<FdbCaRecord> MemCluster::get_or_create_fdb_ca(FdbCaRecord candidate) {
  return frame_.change(writes("get_or_create_fdb_ca"), [&](Inner& inner) -> Result<FdbCaRecord> {
    // The helper gets the stored slot itself, so the test for an existing authority and the fill
    // happen under one change. Callers should go on with the returned record, which need not be
    // their candidate.
    return fill_authority_once(inner.infra->fdb_ca, std::move(candidate));
  });
}

Result<std::optional<FdbClusterStatus>> MemCluster::fdb_cluster_status() {
  // Uses change although it looks like a read, because taking a queued status alters the state.
  return frame_.change(
      writes("fdb_cluster_status"), [](Inner& inner) -> Result<std::optional<FdbClusterStatus>> {
        InfraArea& infra = *inner.infra;
        // The standing status is copied and stays. With A and B queued and C standing, four calls
        // answer A, B, C, C.
        if (infra.fdb_status_queue.empty()) return infra.fdb_status;
        // Moved out before the pop, which destroys the front element.
        std::optional<FdbClusterStatus> next = std::move(infra.fdb_status_queue.front());
        infra.fdb_status_queue.pop_front();
        return next;
      });
}

Result<CertificateBundle> MemCluster::put_fdb_member_bundle(const Uuid& member_id,
                                                            NewCertificateBundle bundle) {
  return frame_.change(writes("put_fdb_member_bundle"),
                       [&](Inner& inner) -> Result<CertificateBundle> {
                         // The index operator makes an empty entry for a member seen for the first
                         // time, so a first bundle and a later one take the same path. The helper
                         // adds to that entry and does not touch other members.
                         return add_bundle_version(inner.infra->fdb_member_bundle[member_id],
                                                   member_id.to_string(), std::move(bundle));
                       });
}

Result<std::optional<CertificateBundle>> MemCluster::get_latest_fdb_member_bundle(
    const Uuid& member_id) {
  return frame_.look(
      reads("get_latest_fdb_member_bundle"),
      [&](const Inner& inner) -> Result<std::optional<CertificateBundle>> {
        // Looks the member up without the index operator, which would insert an entry and cannot
        // be used on the const state a read gets.
        return newest_bundle(detail::find_record(inner.infra->fdb_member_bundle, member_id));
      });
}

Result<std::optional<FdbStandingApproval>> MemCluster::get_fdb_standing_approval(
    FdbTopologyOperation operation) {
  return frame_.look(reads("get_fdb_standing_approval"),
                     [&](const Inner& inner) -> Result<std::optional<FdbStandingApproval>> {
                       // Answers the window as stored. The time is not consulted here, so a window
                       // being returned does not mean that it would still give a slot.
                       return copy_if_stored(inner.infra->fdb_standing_approval,
                                             window_key(operation));
                     });
}

Result<> MemCluster::open_fdb_standing_approval(FdbStandingApproval window) {
  return frame_.change(writes("open_fdb_standing_approval"), [&](Inner& inner) -> Result<> {
    // One window per operation: opening again replaces the earlier window whole, and nothing of
    // its used slots or times is carried over.
    inner.infra->fdb_standing_approval.insert_or_assign(window_key(window.operation),
                                                        std::move(window));
    return {};
  });
}

Result<> MemCluster::close_fdb_standing_approval(FdbTopologyOperation operation) {
  return frame_.change(writes("close_fdb_standing_approval"), [&](Inner& inner) -> Result<> {
    // Erasing a key that is absent does nothing, so closing twice, or closing what was never
    // opened, succeeds.
    inner.infra->fdb_standing_approval.erase(window_key(operation));
    return {};
  });
}

Result<std::optional<FdbStandingApproval>> MemCluster::try_consume_fdb_standing_slot(
    FdbTopologyOperation operation, Time now) {
  // Finding the window and taking the slot are one change, so two callers cannot both take the
  // last slot.
  return frame_.change(writes("try_consume_fdb_standing_slot"),
                       [&](Inner& inner) -> Result<std::optional<FdbStandingApproval>> {
                         auto& windows = inner.infra->fdb_standing_approval;
                         const auto found = windows.find(window_key(operation));
                         // The order matters: take_slot is reached only when a window was found.
                         // It both decides and records the use, so it must run once per attempt.
                         if (found == windows.end() || !found->second.take_slot(now)) {
                           return std::nullopt;
                         }
                         // Copied after the slot was taken, so the caller sees the window with its
                         // own use counted.
                         return found->second;
                       });
}

Result<std::vector<FdbTopologyApproval>> MemCluster::list_fdb_topology_approvals() {
  auto approvals =
      TRY(frame_.look(reads("list_fdb_topology_approvals"),
                      [](const Inner& inner) -> Result<std::vector<FdbTopologyApproval>> {
                        // Copies every approval, whatever its state or expiry; sorting out the
                        // usable ones is left to the caller.
                        std::vector<FdbTopologyApproval> all;
                        all.reserve(inner.infra->fdb_topology_approvals.size());
                        for (const auto& [id, approval] : inner.infra->fdb_topology_approvals) {
                          all.push_back(approval);
                        }
                        return all;
                      }));
  // Runs on the copy, outside the look. Newest first, with equal creation times left in the order
  // of the walk.
  std::ranges::stable_sort(approvals, std::ranges::greater{}, &FdbTopologyApproval::created_at);
  return approvals;
}

Result<> MemCluster::create_fdb_topology_approval(FdbTopologyApproval approval) {
  return frame_.change(writes("create_fdb_topology_approval"), [&](Inner& inner) -> Result<> {
    auto& approvals = inner.infra->fdb_topology_approvals;
    // An id is never overwritten: replacing an approval that was already used would lose the
    // record of its use.
    if (approvals.contains(approval.id)) {
      return conflict("approval {} already exists", approval.id);
    }
    // Taken out first, so the key does not depend on a record that is being moved in the same
    // call.
    const Uuid id = approval.id;
    approvals.emplace(id, std::move(approval));
    return {};
  });
}

Result<std::optional<FdbTopologyApproval>> MemCluster::consume_fdb_topology_approval(
    FdbTopologyOperation operation, std::string_view plan_hash, Time now, const Uuid& consumed_by) {
  // Search and consumption share one change, so two callers cannot pick the same approval from the
  // same state.
  return frame_.change(writes("consume_fdb_topology_approval"),
                       [&](Inner& inner) -> Result<std::optional<FdbTopologyApproval>> {
                         // Points into the map rather than at a copy, so that consuming it marks
                         // the stored approval.
                         FdbTopologyApproval* first = nullptr;
                         for (auto& [id, approval] : inner.infra->fdb_topology_approvals) {
                           // All three must hold: same operation, the exact plan hash, and alive
                           // at the caller's now. An approval for another plan is passed over, not
                           // refused.
                           if (approval.operation != operation || approval.plan_hash != plan_hash ||
                               !approval.is_alive(now)) {
                             continue;
                           }
                           // Picks the match that expires soonest and leaves longer-lived ones for
                           // later: expiries 30, 10 and 20 select 10. The strict comparison keeps
                           // the first one met on a tie.
                           if (!first || approval.expires_at < first->expires_at) first = &approval;
                         }
                         // No match is an empty answer rather than an error, and nothing has been
                         // changed.
                         if (!first) return std::nullopt;
                         // An error from this step leaves through TRY, so the caller never
                         // receives an approval that was not consumed.
                         TRY(consume_approval(*first, operation, plan_hash, consumed_by, now));
                         // The copy is made after the consumption and shows it.
                         return *first;
                       });
}

}  // namespace corvel::store::mem
