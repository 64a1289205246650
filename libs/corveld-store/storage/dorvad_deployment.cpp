/*
 * Creates the durable record of a cluster, answers questions about its members, and decides
 * whether a re-applied plan may change the FDB HA policy or the S3 endpoint. The two validate
 * methods compare a requested plan with the record and write nothing. They exclude each other:
 * each refuses a plan that also makes the other's change, so the two need separate applies. The
 * policy upgrade is then written by its apply method, which checks the plan hash and state itself
 * because validation looks at neither.
 */
#include "corveld-store/storage/dorvad_deployment.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-http/url.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

// Optional fields without a value are left out when written. A stored record that lacks
// allow_insecure_s3_endpoint reads as false, the stricter setting.
CORVEL_RECORD(DorvadDeployment, omit_absent,
              doc("The durable record of one Dorvad cluster; clients see its view."), FIELD(id),
              FIELD(plan_version), FIELD(name), FIELD(plan_hash), FIELD(replication),
              FIELD(image_uuid), FIELD(image_stamp), FIELD(s3_endpoint),
              FIELD(allow_insecure_s3_endpoint).defaulted(), FIELD(region), FIELD(require_fdb_ha),
              FIELD(control_network), FIELD(storage_network), FIELD(nodes), FIELD(secrets),
              FIELD(storage_cluster_id), FIELD(state), FIELD(state_changed_at), FIELD(state_reason),
              FIELD(replacement), FIELD(update), FIELD(reconfiguration), FIELD(created_at),
              FIELD(updated_at));

DorvadDeployment DorvadDeployment::create(const Uuid& id, NewDorvadDeployment request,
                                          DorvadDeploymentSecrets secrets, std::string plan_hash,
                                          Time now) {
  // The storage cluster id and the three workflows stay absent. A new record is therefore refused
  // an endpoint change until it is both registered and active.
  return {.id = id,
          .plan_version = request.plan_version,
          .name = std::move(request.name),
          .plan_hash = std::move(plan_hash),
          .replication = request.replication,
          .image_uuid = request.image_uuid,
          .image_stamp = std::move(request.image_stamp),
          .s3_endpoint = std::move(request.s3_endpoint),
          .allow_insecure_s3_endpoint = request.allow_insecure_s3_endpoint,
          .region = std::move(request.region),
          .require_fdb_ha = request.require_fdb_ha,
          .control_network = std::move(request.control_network),
          .storage_network = std::move(request.storage_network),
          .nodes = std::move(request.nodes),
          .secrets = std::move(secrets),
          .state = DorvadDeploymentState::Planned,
          .state_changed_at = now,
          .created_at = now,
          .updated_at = now};
}

// Gaps are not filled: ids 1, 3 and 4 give 5. Only the present members count, so removing the
// member with the largest id makes that id available again.
Result<uint32_t> DorvadDeployment::next_node_id() const {
  // Also guards the search below, which must not run on an empty range.
  if (nodes.empty()) return 1;
  const auto largest =
      std::ranges::max(nodes, {}, [](const DorvadNodePlacement& node) { return node.node_id; });
  // Adding one here would wrap to 0, which is not a valid node id.
  if (largest.node_id == UINT32_MAX) return dorvad_refusal("Dorvad node ID space is exhausted");
  return largest.node_id + 1;
}

DorvadTopologySnapshot DorvadDeployment::topology_snapshot() const {
  return {.replication = replication, .nodes = nodes};
}

// Null when no member has the id. The pointer refers into `nodes`, so adding or removing members
// can invalidate it.
const DorvadNodePlacement* DorvadDeployment::node(uint32_t node_id) const {
  const auto found = std::ranges::find(nodes, node_id, &DorvadNodePlacement::node_id);
  return found == nodes.end() ? nullptr : &*found;
}

namespace {

/// The FDB HA rule compares every declared field; the endpoint rule leaves the admin port out.
bool same_addressing(std::span<const DorvadNodePlacement> left,
                     std::span<const DorvadNodePlacement> right) {
  // Compares position by position and fails on different lengths, so the same members in another
  // order count as a change.
  return std::ranges::equal(left, right, [](const auto& a, const auto& b) {
    return a.node_id == b.node_id && a.cn_uuid == b.cn_uuid && a.rack == b.rack &&
           a.control_ip == b.control_ip && a.peer_ip == b.peer_ip;
  });
}

bool no_workflow(const DorvadDeployment& d) {
  return !d.replacement && !d.update && !d.reconfiguration;
}

}  // namespace

// Checks stop at the first difference, so their order decides the message: a plan with a new name
// and a new region is told only about the name.
Result<> DorvadDeployment::validate_fdb_ha_policy_upgrade(const NewDorvadDeployment& n) const {
  const auto differs = [](std::string_view field) {
    return dorvad_refusal(fmt::format("{} cannot change with the FDB HA policy", field));
  };
  // Of the four combinations only stored false with requested true goes on; asking again for a
  // policy already in force is refused too.
  if (require_fdb_ha || !n.require_fdb_ha) {
    return dorvad_refusal("Dorvad FDB HA policy changes permit only false-to-true upgrades");
  }
  if (n.plan_version != plan_version) return differs("plan_version");
  if (n.name != name) return differs("name");
  if (n.replication != replication) return differs("replication");
  if (n.image_uuid != image_uuid) return differs("image_uuid");
  if (n.s3_endpoint != s3_endpoint) return differs("s3_endpoint");
  if (n.allow_insecure_s3_endpoint != allow_insecure_s3_endpoint) {
    return differs("allow_insecure_s3_endpoint");
  }
  if (n.region != region) return differs("region");
  if (n.control_network != control_network) return differs("control_network");
  if (n.storage_network != storage_network) return differs("storage_network");
  if (!same_declared_nodes(n.nodes, nodes)) return differs("nodes");
  return {};
}

Result<> DorvadDeployment::apply_fdb_ha_policy_upgrade(std::string_view expected_plan_hash,
                                                       std::string target_plan_hash, Time now) {
  // Compare-and-set: the caller passes the hash it validated against, and any plan applied since
  // then makes this fail. Repeating a successful call with the old hash also stops here.
  if (plan_hash != expected_plan_hash) {
    return dorvad_refusal("Dorvad deployment plan changed concurrently");
  }
  if (state != DorvadDeploymentState::Active || !no_workflow(*this)) {
    return dorvad_refusal(
        "FDB HA policy upgrades require an active Dorvad deployment with no workflow in progress");
  }
  if (require_fdb_ha) return dorvad_refusal("Dorvad deployment already requires FDB HA");
  // A hash of blanks counts as empty. An unchanged hash would let a caller holding the earlier
  // plan pass the comparison above.
  if (trim(target_plan_hash).empty() || target_plan_hash == plan_hash) {
    return dorvad_refusal("FDB HA policy upgrade requires a distinct nonempty target plan hash");
  }
  // Writing starts only after the last refusal. The state stays active, so state_changed_at keeps
  // its time.
  require_fdb_ha = true;
  plan_hash = std::move(target_plan_hash);
  updated_at = now;
  return {};
}

Result<> DorvadDeployment::validate_s3_endpoint_transition(const NewDorvadDeployment& n) const {
  if (state != DorvadDeploymentState::Active || replacement || !storage_cluster_id) {
    return dorvad_refusal(
        "S3 endpoint changes require an active, registered Dorvad deployment with no replacement "
        "in progress");
  }
  // Changing either of the two is enough: the same URL with a different allow_insecure_s3_endpoint
  // passes.
  if (n.s3_endpoint == s3_endpoint && n.allow_insecure_s3_endpoint == allow_insecure_s3_endpoint) {
    return dorvad_refusal("the S3 endpoint did not change");
  }
  const auto stored = http::Url::parse(s3_endpoint);
  if (!stored) return dorvad_refusal("stored Dorvad S3 endpoint is invalid");
  const auto requested = http::Url::parse(n.s3_endpoint);
  if (!requested) return dorvad_refusal("requested Dorvad S3 endpoint is invalid");
  // Only leaving HTTPS is refused. From http, both another http address and a move to https go on
  // to the next check.
  if (stored->scheme() == "https" && requested->scheme() != "https") {
    return dorvad_refusal(
        "an active Dorvad deployment cannot downgrade its S3 endpoint from HTTPS");
  }
  // Unlike the policy check, this gives one message for all fields. Because require_fdb_ha is
  // among them, an endpoint change cannot carry a policy upgrade along.
  if (n.plan_version != plan_version || n.name != name || n.replication != replication ||
      n.image_uuid != image_uuid || n.region != region || n.require_fdb_ha != require_fdb_ha ||
      n.control_network != control_network || n.storage_network != storage_network ||
      !same_addressing(n.nodes, nodes)) {
    return dorvad_refusal("only s3_endpoint and allow_insecure_s3_endpoint may change on re-apply");
  }
  return {};
}

// Only words the conflict; finding out that the name is taken is up to the caller.
Error dorvad_name_in_use(const DorvadDeployment& deployment) {
  return conflict("dorvad deployment name already in use: {}", deployment.name);
}

}  // namespace corvel::store
