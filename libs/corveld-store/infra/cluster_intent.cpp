/*
 * Turns an approved proposal into the next revision of the cluster's intent, and gives both
 * records their stored form. On approval the caller first runs `check_base_revision` with the
 * active revision's number, then `approved_revision` to build the successor. Neither function
 * stores anything or alters the proposal, so saving the new revision and filling in the proposal's
 * approval fields is left to the caller. These steps belong in one transaction, or another
 * approval could slip in between the check and the write.
 */
#include "corveld-store/infra/cluster_intent.hpp"

#include <limits>

#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {
namespace {

// These descriptions are shared by both tables, because an approval copies the fields unchanged
// from the proposal to the revision.
constexpr std::string_view CANONICAL_ANSWERS =
    "Canonical JSON value of the definition-form answers document.";
constexpr std::string_view CONFIG_VERSION =
    "The answers document's format version, copied out of it for operator visibility.";
// The hash and the fingerprint both derive from `canonical_answers`. Code that changes the answers
// must recompute both, or the record contradicts itself.
constexpr std::string_view ANSWERS_HASH = "SHA-256 of the canonical answers document.";
constexpr std::string_view ANSWERS_FINGERPRINT =
    "Human-comparable words derived from the same canonical document.";

}  // namespace

// The plan and the facts snapshot are optional here but required in a proposal: a revision built
// by `approved_revision` has both, and only revision 1 may lack them. For
// `projected_cn_fault_domains`, readers must test for presence and not for emptiness, as an empty
// list is a current answer.
CORVEL_RECORD(
    ClusterIntent, doc("One immutable, activated cluster-intent revision."),
    FIELD(revision).doc("Monotonic configuration revision; the genesis bootstrap is revision 1."),
    FIELD(canonical_answers).doc(CANONICAL_ANSWERS),
    FIELD(config_version).defaulted().doc(CONFIG_VERSION), FIELD(answers_hash).doc(ANSWERS_HASH),
    FIELD(answers_fingerprint).doc(ANSWERS_FINGERPRINT),
    FIELD(plan_hash).doc("Hash of the exact resolved plan approved for this revision."),
    FIELD(approved_plan)
        .omit_empty()
        .doc("The exact resolved plan approved for this revision; revision 1 may lack it when it "
             "was imported by an older bootstrap client."),
    FIELD(facts_hash)
        .doc("Hash of the founding machine's facts snapshot that the plan was resolved against."),
    FIELD(facts_snapshot)
        .omit_empty()
        .doc("The exact facts snapshot bound by the approval; revision 1 may lack it."),
    FIELD(founder_server_uuid)
        .doc("Durable host identity (server uuid) of the machine that performed genesis."),
    FIELD(projected_cn_fault_domains)
        .omit_empty()
        .doc("Typed fault-domain projection committed when the revision was activated. Absent: "
             "the revision was written before this projection existed. Present, even as an "
             "empty list: the projection is current."),
    FIELD(imported_at).doc("Server-stamped time at which this revision became active."));

// `approved_revision` and `approved_at` are set together or not at all. A proposal with
// `base_revision` 4 can only be approved as revision 5, as approval needs its base to be the
// active revision.
CORVEL_RECORD(
    ClusterIntentProposal,
    doc("Immutable proposed cluster-intent content plus its approval disposition."),
    FIELD(id).doc("Identity of the proposal."),
    FIELD(base_revision).doc("The active revision the proposal was resolved against."),
    FIELD(canonical_answers).doc(CANONICAL_ANSWERS),
    FIELD(config_version).defaulted().doc(CONFIG_VERSION), FIELD(answers_hash).doc(ANSWERS_HASH),
    FIELD(answers_fingerprint).doc(ANSWERS_FINGERPRINT),
    FIELD(approved_plan).doc("The exact resolved plan to be approved."),
    FIELD(plan_hash).doc("Its hash."),
    FIELD(facts_snapshot).doc("The exact facts snapshot the plan was resolved against."),
    FIELD(facts_hash).doc("Its hash."),
    FIELD(projected_fault_tolerance).doc("Typed projection preview committed with the proposal."),
    FIELD(projected_cn_fault_domains)
        .defaulted()
        .doc("Typed fault-domain projection preview committed with the proposal."),
    FIELD(proposed_at).doc("Creation time."),
    FIELD(approved_revision)
        .omit_empty()
        .doc("Absent until approval; then the revision number that the approval created."),
    FIELD(approved_at).omit_empty().doc("Absent until approval; then the approval time."));

Result<> check_base_revision(const ClusterIntentProposal& proposal, uint64_t active) {
  // Requires equality, so a base above the active revision is refused as well. If two proposals
  // are based on revision 4 and one is approved, the active revision becomes 5 and the other is
  // refused; it has to be resolved again.
  if (proposal.base_revision == active) return {};
  return conflict("proposal base revision {} is stale; active revision is {}",
                  proposal.base_revision, active);
}

// Does not look at `base_revision`. Called without `check_base_revision`, it would append a plan
// resolved against a revision that has since been replaced.
Result<ClusterIntent> approved_revision(const ClusterIntentProposal& proposal,
                                        const ClusterIntent& active, Time now) {
  // Unsigned addition would wrap from the largest number to 0, and the newest revision would then
  // sort below all the others.
  if (active.revision == std::numeric_limits<uint64_t>::max()) {
    return Error::of(StoreError{StoreError::Backend{"cluster intent revision overflow"}});
  }
  // Documents are copied along with their hashes, and nothing is recomputed, so the revision
  // records exactly what was approved. The founder comes from `active` because a proposal has no
  // such field. Assigning the proposal's list to the optional projection makes it present even
  // when the list is empty.
  return ClusterIntent{.revision = active.revision + 1,
                       .canonical_answers = proposal.canonical_answers,
                       .config_version = proposal.config_version,
                       .answers_hash = proposal.answers_hash,
                       .answers_fingerprint = proposal.answers_fingerprint,
                       .plan_hash = proposal.plan_hash,
                       .approved_plan = proposal.approved_plan,
                       .facts_hash = proposal.facts_hash,
                       .facts_snapshot = proposal.facts_snapshot,
                       .founder_server_uuid = active.founder_server_uuid,
                       .projected_cn_fault_domains = proposal.projected_cn_fault_domains,
                       .imported_at = now};
}

}  // namespace corvel::store
