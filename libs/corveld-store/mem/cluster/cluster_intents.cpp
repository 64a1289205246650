// The cluster intent: the bootstrap of its first revision, the proposals and their approval, and
// the reads. Both the bootstrap and an approval project the revision's fault domains onto the
// nodes' placements and set the control-plane policy in the same change.
#include <algorithm>
#include <span>

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/mem/cluster/cluster.hpp"
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/base.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/infra.hpp"

namespace corvel::store::mem {
namespace {

/// Each assignment of the revision in list order, a later one for the same node winning; a
/// node without a placement gets a fresh one.
void project_fault_domains(Inner& inner, const ClusterIntent& revision) {
  // A revision without a projection leaves the placements alone, so the domains set by an earlier
  // revision stay in force.
  if (!revision.projected_cn_fault_domains) return;
  auto& placements = inner.compute->cn_placements;
  for (const CnFaultDomainAssignment& assignment : *revision.projected_cn_fault_domains) {
    auto found = placements.find(assignment.server_uuid);
    // A node can be named before it has a placement. The new row takes its time from the revision
    // and then goes through the same apply step as an existing row, so the domain is set in one
    // place for both.
    if (found == placements.end()) {
      found = placements
                  .emplace(assignment.server_uuid,
                           CnPlacement::fresh(assignment.server_uuid, revision.imported_at, ""))
                  .first;
    }
    // Changes the row in place, so settings other than those this step writes survive. With rack-9
    // and then rack-10 listed for one node, the second pass overwrites the first and rack-10
    // remains.
    found->second.apply_cluster_intent_fault_domain(assignment.failure_domain, revision);
  }
}

/// The active revision, when one is set and stored.
const ClusterIntent* active_intent(const Inner& inner) {
  // The pointer returned here leads into the guarded state, so it is good only inside the look or
  // change that supplied inner; callers copy the intent before they leave.
  const InfraArea& infra = *inner.infra;
  // Null stands for two cases, no active number and a number without a record. A caller that must
  // tell them apart, as the approval does, tests the number itself first.
  if (!infra.cluster_intent_revision) return nullptr;
  const auto found = infra.cluster_intents.find(*infra.cluster_intent_revision);
  return found == infra.cluster_intents.end() ? nullptr : &found->second;
}

// For state that contradicts itself, such as a number that leads to no record; refusals of a
// caller's request use conflict or not_found instead.
Error backend(std::string text) {
  return Error::of(StoreError{StoreError::Backend{std::move(text)}});
}

}  // namespace

// The store refers to the frame it is given and does not own it.
std::unique_ptr<ClusterStore> make_cluster_store(Frame& frame) {
  return std::make_unique<MemCluster>(frame);
}

Result<ClusterIntent> MemCluster::bootstrap_cluster_intent(ClusterIntent intent,
                                                           ControlPlanePolicy policy) {
  // Check and writes share one change, so two concurrent bootstraps cannot both find the state
  // empty: the later one meets the first one's intent.
  return frame_.change(
      writes("bootstrap_cluster_intent"), [&](Inner& inner) -> Result<ClusterIntent> {
        if (const ClusterIntent* active = active_intent(inner)) {
          // Only the answers hash decides. A retry with the same answers but another plan hash
          // gets the stored intent, and neither its intent nor its policy is written.
          if (active->answers_hash == intent.answers_hash) return *active;
          return conflict("cluster intent already bootstrapped with answers hash {}",
                          active->answers_hash);
        }
        // From here on nothing refuses, so policy, placements, record and active number change
        // together.
        inner.base->control_plane_policy = policy;
        project_fault_domains(inner, intent);
        InfraArea& infra = *inner.infra;
        // The record is stored under the number the caller chose; the active number must name the
        // same one, or active_intent would find nothing.
        infra.cluster_intents.insert_or_assign(intent.revision, intent);
        infra.cluster_intent_revision = intent.revision;
        return intent;
      });
}

Result<std::optional<ClusterIntent>> MemCluster::get_cluster_intent() {
  return frame_.look(reads("get_cluster_intent"),
                     [](const Inner& inner) -> Result<std::optional<ClusterIntent>> {
                       const ClusterIntent* active = active_intent(inner);
                       // Before the bootstrap this is an ordinary empty answer, not an error.
                       if (!active) return std::nullopt;
                       return *active;
                     });
}

Result<std::optional<ClusterIntent>> MemCluster::get_cluster_intent_revision(uint64_t revision) {
  return frame_.look(reads("get_cluster_intent_revision"),
                     [&](const Inner& inner) -> Result<std::optional<ClusterIntent>> {
                       // Looks among all stored revisions, so superseded ones stay readable by
                       // number.
                       return copy_if_stored(inner.infra->cluster_intents, revision);
                     });
}

Result<std::optional<ClusterIntentProposal>> MemCluster::get_cluster_intent_proposal(
    const Uuid& id) {
  return frame_.look(reads("get_cluster_intent_proposal"),
                     [&](const Inner& inner) -> Result<std::optional<ClusterIntentProposal>> {
                       return copy_if_stored(inner.infra->cluster_intent_proposal, id);
                     });
}

Result<std::vector<ClusterIntentProposal>> MemCluster::list_cluster_intent_proposals() {
  auto proposals =
      TRY(frame_.look(reads("list_cluster_intent_proposals"),
                      [](const Inner& inner) -> Result<std::vector<ClusterIntentProposal>> {
                        std::vector<ClusterIntentProposal> all;
                        all.reserve(inner.infra->cluster_intent_proposal.size());
                        for (const auto& [id, proposal] : inner.infra->cluster_intent_proposal) {
                          all.push_back(proposal);
                        }
                        return all;
                      }));
  // Sorted after the lock is released.
  std::ranges::stable_sort(proposals, std::ranges::greater{}, &ClusterIntentProposal::proposed_at);
  return proposals;
}

Result<std::vector<ClusterIntent>> MemCluster::list_cluster_intent_revisions() {
  return frame_.look(reads("list_cluster_intent_revisions"),
                     [](const Inner& inner) -> Result<std::vector<ClusterIntent>> {
                       const auto& intents = inner.infra->cluster_intents;
                       std::vector<ClusterIntent> all;
                       all.reserve(intents.size());
                       // The map is walked from its highest key down, which gives the newest
                       // revision first without a sort: 1 and 2 come back as 2, 1.
                       for (auto at = intents.rbegin(); at != intents.rend(); ++at) {
                         all.push_back(at->second);
                       }
                       return all;
                     });
}

Result<ClusterIntentProposal> MemCluster::create_cluster_intent_proposal(
    ClusterIntentProposal proposal) {
  return frame_.change(
      writes("create_cluster_intent_proposal"), [&](Inner& inner) -> Result<ClusterIntentProposal> {
        InfraArea& infra = *inner.infra;
        // The duplicate test comes first, so a reused id is a conflict even when the proposal's
        // base has gone stale as well.
        if (infra.cluster_intent_proposal.contains(proposal.id)) {
          return conflict("cluster intent proposal {} already exists", proposal.id);
        }
        // Without an active revision there is nothing to build on, so a proposal made before the
        // bootstrap is not found.
        if (!infra.cluster_intent_revision) return not_found();
        // The base must be the active revision: with revision 1 active, a proposal on base 0 is
        // refused as stale.
        TRY(check_base_revision(proposal, *infra.cluster_intent_revision));
        infra.cluster_intent_proposal.emplace(proposal.id, proposal);
        return proposal;
      });
}

Result<ClusterIntent> MemCluster::approve_cluster_intent_proposal(const Uuid& proposal_id,
                                                                  Time now) {
  return frame_.change(
      writes("approve_cluster_intent_proposal"), [&](Inner& inner) -> Result<ClusterIntent> {
        InfraArea& infra = *inner.infra;
        // Points at the stored proposal, so the approval marks set at the end land in the state
        // itself. An unknown id ends here as not found.
        ClusterIntentProposal* proposal = TRY(stored(infra.cluster_intent_proposal, proposal_id));
        // This has to come before the stale check. A proposal on base 1 that became revision 2
        // would fail that check on a retry, since 2 is now active; answered here, the retry gets
        // revision 2 again.
        if (proposal->approved_revision) {
          const auto approved = infra.cluster_intents.find(*proposal->approved_revision);
          // The proposal claims a revision that is not stored. That is broken state, so it is
          // reported as a backend error and not approved a second time.
          if (approved == infra.cluster_intents.end()) {
            return backend(fmt::format("approved proposal {} references missing revision {}",
                                       proposal_id, *proposal->approved_revision));
          }
          return approved->second;
        }
        if (!infra.cluster_intent_revision) return not_found();
        // Checked again although creation checked it: several proposals may share a base, and once
        // one is approved the others are stale.
        TRY(check_base_revision(*proposal, *infra.cluster_intent_revision));
        const ClusterIntent* active = active_intent(inner);
        if (!active) return backend("active cluster intent is missing");
        // Builds the next revision from the proposal and the active intent. Revision 1 yields 2;
        // the highest 64-bit number has no successor and is an error. This is the last step that
        // can refuse, so a refusal leaves nothing half written.
        ClusterIntent revision = TRY(approved_revision(*proposal, *active, now));

        infra.cluster_intents.emplace(revision.revision, revision);
        project_fault_domains(inner, revision);
        infra.cluster_intent_revision = revision.revision;
        // The whole policy is replaced, including one set directly in the meantime.
        inner.base->control_plane_policy = ControlPlanePolicy{
            .fault_tolerance = proposal->projected_fault_tolerance, .updated_at = now};
        // Set on the stored proposal, this number is what makes a repeated approval return early
        // above.
        proposal->approved_revision = revision.revision;
        proposal->approved_at = now;
        return revision;
      });
}

}  // namespace corvel::store::mem
