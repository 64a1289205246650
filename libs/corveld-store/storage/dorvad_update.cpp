/*
 * Ties the update and replacement structs to the record library through field tables, and checks
 * the values of an update candidate and a replacement request. The checks build on one another: a
 * candidate's validate ends in that of its format contract, and supports runs the same validate
 * before it compares a version. A replacement request is checked against the deployment it would
 * change, because its rules concern the CNs and addresses that members already hold. The
 * validating methods return the first refusal they meet and change nothing, so a refused call
 * leaves nothing to undo.
 */
#include "corveld-store/storage/dorvad_update.hpp"

#include <algorithm>

#include "corvel-record/table.hpp"
#include "corveld-store/storage/dorvad_deployment.hpp"

namespace corvel::store {

CORVEL_RECORD(DorvadDataFormatContract,
              doc("Role-specific persistent-format contract pinned by a Dorvad update."),
              FIELD(version).doc("Newest format this candidate writes."),
              FIELD(min_read).doc("Oldest on-disk format this candidate can read."));

CORVEL_RECORD(DorvadUpdateCandidate, omit_absent,
              doc("Candidate image pinned for one durable rolling update."), FIELD(image_uuid),
              FIELD(image_stamp),
              FIELD(image_source)
                  .doc("Channel-derived source used when a target CN has not cached the image. "
                       "`None` is the offline/pre-staged mode."),
              FIELD(data_format));

CORVEL_ENUM(DorvadUpdateNodePhase, doc("Durable per-member phase for a rolling Dorvad update."),
            MEMBER(Pending, "pending"), MEMBER(Preflighted, "preflighted"),
            MEMBER(Updating, "updating"), MEMBER(Converged, "converged"), MEMBER(Failed, "failed"),
            MEMBER(Unknown, "unknown").catch_all());

// A new row is Pending with its five optional fields absent, so it says nothing yet of jobs, image
// or data.
CORVEL_RECORD(DorvadUpdateNodeProgress, omit_absent,
              doc("Durable checkpoint for one declared Dorvad member."), FIELD(node_id),
              FIELD(phase), FIELD(inspect_job_id), FIELD(reprovision_job_id),
              FIELD(current_image_uuid), FIELD(on_disk_version), FIELD(data_dataset_guid));

CORVEL_RECORD(DorvadUpdateProgress,
              doc("Redacted durable progress for a placement-aware rolling update."),
              FIELD(candidate), FIELD(nodes));

CORVEL_RECORD(DorvadZoneInspection,
              doc("Agent result for the all-member read-only update preflight."), FIELD(zone_uuid),
              FIELD(current_image_uuid), FIELD(on_disk_version),
              FIELD(data_dataset_guid).doc("Stable ZFS GUID of `zones/<zone_uuid>/data`."));

// The on-disk version and the dataset GUID stand in the inspection too, so the values before and
// after a reprovision can be compared.
CORVEL_RECORD(DorvadZoneReprovisionResult,
              doc("Agent result after one in-place Dorvad reprovision."), FIELD(zone_uuid),
              FIELD(image_uuid), FIELD(on_disk_version), FIELD(data_dataset_guid));

CORVEL_RECORD(
    DorvadReplacementRequest,
    FIELD(node_id).doc("Existing immutable node ID to retire after the replacement converges."),
    FIELD(cn_uuid), FIELD(rack), FIELD(control_ip), FIELD(peer_ip));

CORVEL_RECORD(DorvadReplacementProgress, omit_absent,
              doc("Durable checkpoint for the add-before-remove replacement workflow."),
              FIELD(retiring_node_id), FIELD(replacement_node_id), FIELD(replacement_cn_uuid),
              FIELD(replacement_rack), FIELD(replacement_control_ip), FIELD(replacement_peer_ip),
              FIELD(replacement_infra_zone_id), FIELD(replacement_provision_job_id),
              FIELD(replacement_converged)
                  .defaulted()
                  .doc("Set only after the temporary four-member health and repair gate "
                       "passes."));

// Zero is tested first because a default-constructed contract is 0 and 0, which would pass the
// range test below. With version 3, a min_read of 1 to 3 is accepted and 4 is refused.
Result<> DorvadDataFormatContract::validate() const {
  if (version == 0 || min_read == 0) {
    return dorvad_refusal("Dorvad data-format versions must be non-zero");
  }
  if (min_read > version) return dorvad_refusal("Dorvad data-format min_read exceeds version");
  return {};
}

// Both ends count: with min_read 2 and version 3, formats 2 and 3 are supported, while 1 and 4 are
// not.
bool DorvadDataFormatContract::supports(uint32_t on_disk_version) const {
  return validate() && min_read <= on_disk_version && on_disk_version <= version;
}

// The stamp and the source may be absent and are not looked at here.
Result<> DorvadUpdateCandidate::validate() const {
  if (image_uuid.is_nil()) return dorvad_refusal("Dorvad update image UUID must not be nil");
  return data_format.validate();
}

Result<> DorvadReplacementRequest::validate_against(const DorvadDeployment& deployment) const {
  const auto& members = deployment.nodes;
  auto any = [&](auto&& test) { return std::ranges::any_of(members, test); };
  if (deployment.state != DorvadDeploymentState::Active) {
    return dorvad_refusal("Dorvad replacement requires an active deployment");
  }
  if (node_id == 0 || !deployment.node(node_id)) {
    return dorvad_refusal("replacement target node ID is not an active member");
  }
  if (!valid_dorvad_rack(rack)) {
    return dorvad_refusal(
        "replacement rack must contain only ASCII letters, digits, '.', '_', or '-'");
  }
  // The retiring member is still in the list, so the replacement cannot reuse its CN nor, by the
  // next two checks, its addresses.
  if (any([&](const auto& n) { return n.cn_uuid == cn_uuid; })) {
    return dorvad_refusal("replacement CN must differ from every live member");
  }
  if (any([&](const auto& n) { return n.control_ip == control_ip; })) {
    return dorvad_refusal("replacement control IP must differ from every live member");
  }
  if (any([&](const auto& n) { return n.peer_ip == peer_ip; })) {
    return dorvad_refusal("replacement peer IP must differ from every live member");
  }
  if (deployment.dual_network()) {
    // With two networks an address must also be new on the other side: a control IP equal to some
    // member's peer IP passes the checks above and is caught here.
    if (any([&](const auto& n) { return n.peer_ip == control_ip || n.control_ip == peer_ip; })) {
      return dorvad_refusal(
          "dual-network replacement control and peer addresses must not overlap the opposite "
          "live address set");
    }
    if (control_ip == peer_ip) {
      return dorvad_refusal("dual-network replacement control and peer IPs must differ");
    }
  } else if (control_ip != peer_ip) {
    // When the two IPs are equal, the address checks above have already compared that one address
    // with the members' control and peer IPs, so a single network needs no crosswise test.
    return dorvad_refusal("single-network replacement control and peer IPs must match");
  }
  return {};
}

}  // namespace corvel::store
