/*
 * Describes the approval and maintenance records for serialisation and implements the rules for
 * spending them. An approval is either created directly or minted from a standing window by
 * `mint_from_standing`, which uses up a slot; `consume_approval` later spends it once, for the
 * same operation and plan hash. The time is passed in by the caller, and an expiry instant itself
 * already counts as expired. Refusals come before the first write, so a refused call leaves its
 * record as it was. The functions change records in memory only, so storing the result falls to
 * the caller.
 */
#include "corveld-store/infra/fdb_approval.hpp"

#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

// The strings are the serialised names and must stay stable for stored records. `consume_approval`
// also prints operations in its refusals.
CORVEL_ENUM(
    FdbTopologyOperation, doc("Which topology mutation an approval authorizes."),
    MEMBER(Grow, "grow"), MEMBER(Decommission, "decommission"),
    MEMBER(DorvaGrow, "dorva_grow")
        .doc("Dorva deployment growth: add a member / raise the byte-plane RF toward the "
             "approved plan's target (split design S4). Rides the same budgeted, hash-bound "
             "windows as the FDB operations — the type name is historical; the machinery is "
             "topology-generic."),
    MEMBER(Unknown, "unknown").catch_all().doc("Forward-compatibility catch-all."));

CORVEL_ENUM(
    FdbApprovalMethod, doc("How an approval came to exist."),
    MEMBER(Console, "console")
        .doc("An operator confirmed interactively (the operator console flow)."),
    MEMBER(ClusterUi, "cluster_ui").doc("Approved through the cluster UI or the API directly."),
    MEMBER(Standing, "standing")
        .doc("Minted non-interactively by consuming a slot of a standing approval; "
             "`standing_authority` names the window."),
    MEMBER(Unknown, "unknown").catch_all().doc("Forward-compatibility catch-all."));

CORVEL_ENUM(
    FdbCutoverPhase, doc("One phase of the cutover of FDB transport to TLS, run on one member."),
    MEMBER(Quiesce, "quiesce")
        .doc("Stop `fdbserver`, set the mode and the peers, rewrite the cluster file keeping its "
             "cluster id; leave the service down."),
    MEMBER(Activate, "activate").doc("Start `fdbserver` in the mode that `quiesce` set."),
    MEMBER(Unknown, "unknown").catch_all());

CORVEL_RECORD(
    FdbTopologyApproval, doc("The authorization for exactly one FDB topology operation."),
    FIELD(id).doc("Identity of the approval."),
    FIELD(operation).doc("The kind of operation authorized."),
    FIELD(plan_hash).doc(
        "SHA-256, in hexadecimal, over the canonicalized plan basis of the operation (starting "
        "with the policy); the approval authorizes only the plan with this hash."),
    FIELD(approved_by)
        .doc("The authenticated principal who approved; for `method` `standing`, the principal "
             "who opened the standing window."),
    FIELD(method).doc("How the approval came to exist."),
    FIELD(standing_authority)
        .defaulted()
        .doc("For `method` `standing`: the `id` of the standing approval this record was minted "
             "from, cited as its authority."),
    FIELD(created_at).doc("Creation time."),
    FIELD(expires_at)
        .doc("Hard validity bound: an unconsumed approval past this instant is dead. There is no "
             "renewal; the operator approves again instead."),
    FIELD(consumed_at).defaulted().doc("The time of its single consumption; absent until then."),
    FIELD(consumed_by)
        .defaulted()
        .doc("The id the consumer recorded when it consumed the approval; absent until then."));

// Absent and zero differ in `remaining_count`: absent leaves the window open until `expires_at`,
// while zero means that it is used up even before that time.
CORVEL_RECORD(
    FdbStandingApproval, doc("A standing approval for one operation kind."),
    FIELD(id).doc("Identity of the window, cited by the ordinary records minted from it."),
    FIELD(operation).doc("The operation kind it may mint approvals for."),
    FIELD(opened_by).doc("The operator who opened the window (authenticated principal)."),
    FIELD(opened_at).doc("When it was opened."), FIELD(expires_at).doc("End of the window."),
    FIELD(remaining_count)
        .defaulted()
        .doc("Remaining mints before the window closes; absent means an unlimited count, "
             "bounded by time only."));

CORVEL_RECORD(
    FdbUpdateCandidate, doc("The image pinned for an FDB update."),
    FIELD(image_uuid).doc("The candidate zone image."),
    FIELD(image_stamp).doc("Its build stamp, when known."),
    FIELD(image_source).doc("Where the image content can be fetched when a host does not have it."),
    FIELD(data_format_min_read)
        .doc("The oldest FDB on-disk format the image can read; a member whose `/data/version` "
             "is older is refused."));

CORVEL_RECORD(
    FdbZoneReprovisionResult, doc("What one FDB zone reprovision job did."),
    FIELD(zone_uuid).doc("The FDB member zone."),
    FIELD(image_uuid).doc("The image the zone runs now."),
    FIELD(on_disk_version).doc("The member's `/data/version` as read before the reprovision."),
    FIELD(reprovisioned)
        .doc("`false` when the zone was already on the candidate image and was left "
             "untouched."));

// The end time is tested first, so a window without a count still closes. With a count of 2, two
// calls before the end return true and leave 0, and the third returns false.
bool FdbStandingApproval::take_slot(Time now) {
  if (now >= expires_at) return false;
  if (!remaining_count) return true;
  // The count is unsigned: decrementing it at zero would wrap to the largest value and make a
  // spent window practically unlimited.
  if (*remaining_count == 0) return false;
  --*remaining_count;
  return true;
}

// Applies the same two conditions as the first checks of `consume_approval`, so keep them in step.
// A true result says nothing about the operation or the plan, which are compared only on
// consumption.
bool FdbTopologyApproval::is_alive(Time now) const {
  return !consumed_at && now < expires_at;
}

Result<> FdbUpdateCandidate::check_member(const Uuid& zone, uint32_t on_disk_version) const {
  // Equality passes: with a minimum of 7, a member at 6 is refused and one at 7 is accepted. Only
  // this lower bound is tested.
  if (on_disk_version < data_format_min_read) {
    return conflict("fdb member {} has on-disk format {}, older than the {} image {} can read",
                    zone.to_string(), on_disk_version, data_format_min_read,
                    image_uuid.to_string());
  }
  return {};
}

// The order of the checks fixes which refusal the caller sees: an approval that is both consumed
// and expired is reported as consumed. Single use rests on `consumed_at` being tested and set
// without another writer in between, hence the need for the store's write lock.
Result<> consume_approval(FdbTopologyApproval& approval, FdbTopologyOperation operation,
                          std::string_view plan_hash, const Uuid& consumer, Time now) {
  const auto id = approval.id.to_string();
  if (approval.consumed_at) return conflict("fdb approval {} was already consumed", id);
  if (now >= approval.expires_at) return conflict("fdb approval {} has expired", id);
  if (approval.operation != operation) {
    return conflict("fdb approval {} authorizes {}, not {}", id, approval.operation, operation);
  }
  // The hashes are compared as text, so both sides must use the same hexadecimal spelling,
  // including letter case.
  if (approval.plan_hash != plan_hash) {
    return conflict("fdb approval {} is bound to another plan", id);
  }
  // Both members are set together, after the last check. From here on `is_alive` is false and
  // another call is refused, even one from the same consumer.
  approval.consumed_at = now;
  approval.consumed_by = consumer;
  return {};
}

// Applies the same time and count rules as `take_slot`, but gives each refusal its own message and
// also compares the operation. `now` is tested against the end of the window, while the parameter
// `expires_at` becomes the expiry of the new approval.
Result<FdbTopologyApproval> mint_from_standing(FdbStandingApproval& window,
                                               FdbTopologyOperation operation,
                                               std::string plan_hash, const Uuid& id, Time now,
                                               Time expires_at) {
  if (window.operation != operation) {
    return conflict("no standing fdb approval is open for {}", operation);
  }
  if (now >= window.expires_at) {
    return conflict("the standing fdb approval for {} has ended", operation);
  }
  // An absent count compares unequal to 0, so a window bounded by time alone passes this test.
  if (window.remaining_count == 0u) {
    return conflict("the standing fdb approval for {} has no approvals left", operation);
  }
  // The slot is taken only after the last refusal, so a failed mint costs nothing. The window
  // changes in place, and it has to be stored along with the returned approval for the budget to
  // hold.
  if (window.remaining_count) --*window.remaining_count;
  // The consumption members stay unset, so the minted approval still has to go through
  // `consume_approval` with this operation and hash. `standing_authority` links it back to its
  // window.
  return FdbTopologyApproval{.id = id,
                             .operation = operation,
                             .plan_hash = std::move(plan_hash),
                             .approved_by = window.opened_by,
                             .method = FdbApprovalMethod::Standing,
                             .standing_authority = window.id,
                             .created_at = now,
                             .expires_at = expires_at};
}

}  // namespace corvel::store
