/*
 * Describes how the deployment's records and states are named and stored, and decides whether a
 * requested deployment plan is acceptable. Validation runs from the plan as a whole down to its
 * nodes: version and name, replication against node count, networks, S3 endpoint, then the
 * individual placements. It stops at the first problem and returns it as a conflict carrying
 * readable text. The checks keep no shared state and alter nothing. The small comparison helpers
 * for node lists are also what the lifecycle transitions use to decide whether a topology has
 * reached its target.
 */
#include "corveld-store/storage/dorvad_placement.hpp"

#include <algorithm>
#include <set>

#include "corvel-base/text.hpp"
#include "corvel-http/url.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

CORVEL_RECORD(
    DorvadNodePlacement, omit_absent, doc("One node in a [`DorvadDeployment`] placement plan."),
    FIELD(node_id).doc("1-based node id within the cluster."),
    FIELD(cn_uuid).doc("Target CN `server_uuid`."),
    FIELD(rack).doc("Rack label for placement diversity."),
    FIELD(control_ip).doc("Control-network IP allocated for this dorvad zone."),
    FIELD(peer_ip).doc("Address advertised to the other Dorvad members: the control IP on a single "
                       "network, an address on the isolated storage network on two."),
    FIELD(admin_port).defaulted().doc("Admin port this node's dorvad listens on."),
    FIELD(infra_zone_id).doc("Infra-zone UUID once provisioned (`None` while planned)."),
    FIELD(provision_job_id).doc("Provision job UUID for this node (`None` while planned)."));

CORVEL_RECORD(DorvadDeploymentNetwork, omit_absent,
              doc("Network settings every member zone of a Dorvad deployment shares."),
              FIELD(nic_tag),
              FIELD(vlan_id).defaulted().doc(
                  "IEEE 802.1Q VLAN ID. Zero means the nic tag is native/untagged."),
              FIELD(netmask),
              FIELD(gateway).doc("Optional default gateway. Isolated L2 storage networks normally "
                                 "omit this; the control network remains the zone's only "
                                 "default route."),
              FIELD(resolvers).defaulted());

CORVEL_RECORD(DorvadTopologySnapshot,
              doc("Complete effective or requested Dorvad topology at one durable boundary."),
              FIELD(replication), FIELD(nodes));

CORVEL_ENUM(
    DorvadDeploymentState, doc("Lifecycle of a [`DorvadDeployment`]."),
    MEMBER(Planned, "planned").doc("Plan accepted, no zones provisioned yet."),
    MEMBER(Provisioning, "provisioning").doc("At least one zone provision is in flight."),
    MEMBER(Active, "active").doc("All nodes provisioned, healthy, cluster registered."),
    MEMBER(Reconfiguring, "reconfiguring").doc("A declarative topology change is in progress."),
    MEMBER(ReconfigurationFailed, "reconfiguration_failed")
        .doc("A topology change stopped. Its pinned target and safe checkpoints are retained so "
             "re-applying the same desired state can resume it."),
    MEMBER(Failed, "failed")
        .doc("A provision or health-gate failed; operator intervention needed."),
    MEMBER(Replacing, "replacing").doc("A node replacement is in progress."),
    MEMBER(Updating, "updating")
        .doc("A placement-aware one-member-at-a-time image update is in progress."),
    MEMBER(UpdateFailed, "update_failed")
        .doc("A rolling update stopped. Completed member checkpoints are retained so retrying "
             "the same candidate can resume safely."),
    MEMBER(Destroyed, "destroyed").doc("Deployment torn down. Terminal."),
    MEMBER(Unknown, "unknown")
        .catch_all()
        .doc("Forward-compat decode of a state this version doesn't know."));

CORVEL_RECORD(DorvadDeploymentSecrets, secret, FIELD(cap_token_key), FIELD(admin_token),
              FIELD(root_access_key_id), FIELD(root_secret_access_key));

CORVEL_RECORD(
    NewDorvadDeployment, omit_absent, doc("Body of the deploy-apply request."), FIELD(plan_version),
    FIELD(name), FIELD(replication), FIELD(image_uuid), FIELD(image_stamp), FIELD(s3_endpoint),
    FIELD(allow_insecure_s3_endpoint)
        .defaulted()
        .doc("Explicit opt-in for a private-IP HTTP endpoint or one declared direct-member peer "
             "endpoint on port 7443; false keeps the deployment HTTPS-only."),
    FIELD(allow_below_policy)
        .defaulted()
        .doc("Explicit opt-in for a below-policy shape: today only the single-node RF=1 genesis "
             "bootstrap, grown in place toward three members with RF=3 once CNs enrol."),
    FIELD(region).defaulted(), FIELD(require_fdb_ha), FIELD(control_network),
    FIELD(storage_network), FIELD(nodes));

// The text is passed as an argument, not as the format string, so braces inside it, for instance
// from a deployment name, are printed as they are.
Error dorvad_refusal(std::string_view text) {
  return conflict("{}", text);
}

Error dorvad_not_found() {
  return Error::of(StoreError{StoreError::NotFound{}});
}

// IDs 1, 2 and 3 become "[1, 2, 3]", and an empty span becomes "[]".
std::string bracketed(std::span<const uint32_t> ids) {
  return fmt::format("[{}]", fmt::join(ids, ", "));
}

// The comparison goes position by position and fails on different lengths, so the same members in
// another order count as different. Both lists need the same ordering, normally by node ID.
bool same_declared_nodes(std::span<const DorvadNodePlacement> left,
                         std::span<const DorvadNodePlacement> right) {
  return std::ranges::equal(
      left, right, [](const auto& a, const auto& b) { return a.same_declared_placement(b); });
}

// Looks for a neighbouring pair that is out of order or equal. IDs 1, 3, 3 are rejected at the
// second pair, so a pass also proves the IDs unique. Empty and one-node lists pass.
bool strictly_increasing_ids(std::span<const DorvadNodePlacement> nodes) {
  return std::ranges::adjacent_find(nodes, [](const auto& a, const auto& b) {
           return a.node_id >= b.node_id;
         }) == nodes.end();
}

// Collects the peer addresses first and then tests each control address against the whole set,
// which also finds a clash between two different nodes. On a single network the two addresses of a
// node are equal, so the answer there is true for any non-empty list.
bool control_and_peer_sets_overlap(std::span<const DorvadNodePlacement> nodes) {
  std::set<Ipv4Addr> peers;
  for (const auto& node : nodes) peers.insert(node.peer_ip);
  return std::ranges::any_of(nodes,
                             [&](const auto& node) { return peers.contains(node.control_ip); });
}

// Leaves out infra_zone_id and provision_job_id, which appear once a node is provisioned, so a
// planned node and its running counterpart still compare equal.
bool DorvadNodePlacement::same_declared_placement(const DorvadNodePlacement& other) const {
  return node_id == other.node_id && cn_uuid == other.cn_uuid && rack == other.rack &&
         control_ip == other.control_ip && peer_ip == other.peer_ip &&
         admin_port == other.admin_port;
}

namespace {

// A valid mask is ones followed by zeros, so its inverse is a run of low ones, and adding one
// carries past them all. For 0xffffff00 the inverse 0xff plus one is 0x100, which shares no bit
// with 0xff. For 0xffff00ff the inverse 0xff00 plus one is 0xff01, and the overlap 0xff00 rejects
// it. Masks of all ones and all zeros both pass.
bool is_contiguous_mask(uint32_t bits) {
  return (~bits & (~bits + 1)) == 0;
}

bool is_private(Ipv4Addr address) {
  const auto bits = address.bits;
  // Tests the three private IPv4 ranges by their prefixes of 8, 12 and 16 bits. For the middle
  // one, the first octet must be 172 and the upper half of the second must be 1: 31 is 0x1f and
  // matches, 32 is 0x20 and does not. Loopback and link-local addresses are not counted as
  // private.
  return bits >> 24 == 10 || bits >> 20 == (172u << 4 | 1) || bits >> 16 == (192u << 8 | 168);
}

const char* shape_message() {
  return "supported deployment shapes: at least three nodes with replication >= 3 and no greater "
         "than the member count, or one node with replication = 1 (the below-policy genesis "
         "bootstrap, explicit opt-in)";
}

// Factor 1 is settled completely in the first branch, so the rules below see only 0, 2 and higher.
// Factor 3 on three nodes passes, and 5 on three nodes fails the last test.
Result<> check_shape(uint32_t replication, size_t nodes, bool allow_below_policy) {
  if (replication == 1) {
    if (nodes != 1) return dorvad_refusal(shape_message());
    // The opt-in matters only for this one shape; with a higher factor the flag has no effect.
    if (allow_below_policy) return {};
    return dorvad_refusal(
        "a single-node RF=1 deployment is below policy; pass allow_below_policy to create the "
        "genesis bootstrap shape");
  }
  // Caught ahead of the general even-number test so that the caller learns why two copies are
  // worse than one.
  if (replication == 2) {
    return dorvad_refusal(
        "replication = 2 is refused: every write would need both nodes up — two single points "
        "of failure, worse than one node");
  }
  // Zero is even as well, so it is refused here along with 4, 6 and so on.
  if (replication % 2 == 0) return dorvad_refusal("replication must be 1 or an odd factor");
  if (nodes < 3 || nodes < replication) return dorvad_refusal(shape_message());
  return {};
}

// The control network is mandatory and carries DNS, hence its resolver requirement. Without a
// storage network the plan is a single-network one and the check ends early; with one, the storage
// side must leave routing and name lookup to the control network.
Result<> check_networks(const NewDorvadDeployment& plan) {
  TRY(validate_dorvad_network("control", plan.control_network));
  if (plan.control_network.resolvers.empty()) {
    return dorvad_refusal("control network must include at least one resolver");
  }
  if (!plan.storage_network) return {};
  const auto& storage = *plan.storage_network;
  TRY(validate_dorvad_network("storage", storage));
  if (storage.nic_tag == plan.control_network.nic_tag) {
    return dorvad_refusal("dual-network control and storage nic tags must differ");
  }
  if (storage.gateway) {
    return dorvad_refusal(
        "dual-network storage network must not declare a gateway; the control network owns the "
        "default route");
  }
  if (!storage.resolvers.empty()) {
    return dorvad_refusal(
        "dual-network storage network must not declare resolvers; zone DNS uses the control "
        "network");
  }
  return {};
}

// dual_network turns the address rule around: on a single network a node's two IPs must be equal,
// on two networks they must differ.
Result<> check_nodes(std::span<const DorvadNodePlacement> nodes, bool dual_network) {
  if (!strictly_increasing_ids(nodes)) {
    return dorvad_refusal("nodes must be sorted by strictly increasing node ID");
  }
  std::set<uint32_t> ids;
  std::set<Uuid> cns;
  std::set<std::string> racks;
  std::set<Ipv4Addr> control_ips, peer_ips;
  for (const auto& node : nodes) {
    // After the ordering check a duplicate can no longer occur and zero could only come first, so
    // in practice this catches a list that starts with node 0.
    if (node.node_id == 0 || !ids.insert(node.node_id).second) {
      return dorvad_refusal("node IDs must be unique and non-zero");
    }
    // One compute node can hold at most one member, so losing a host costs a single replica
    // holder. The rack test below extends the same rule to racks.
    if (node.cn_uuid.is_nil() || !cns.insert(node.cn_uuid).second) {
      return dorvad_refusal("nodes must target distinct compute nodes");
    }
    if (!valid_dorvad_rack(node.rack)) {
      return dorvad_refusal("node racks must contain only ASCII letters, digits, '.', '_', or '-'");
    }
    if (!racks.insert(node.rack).second) return dorvad_refusal("node racks must be unique");
    if (!control_ips.insert(node.control_ip).second) {
      return dorvad_refusal("node control IPs must be unique");
    }
    if (!peer_ips.insert(node.peer_ip).second)
      return dorvad_refusal("node peer IPs must be unique");
    if (!dual_network && node.control_ip != node.peer_ip) {
      return dorvad_refusal("single-network node control and peer IPs must match");
    }
    if (dual_network && node.control_ip == node.peer_ip) {
      return dorvad_refusal("dual-network node control and peer IPs must differ");
    }
  }
  // The loop compares a node's own two addresses only. This covers the remaining case, such as
  // node 1's control IP being node 2's peer IP, and it must be skipped on a single network, where
  // the sets are equal by rule.
  if (dual_network && control_and_peer_sets_overlap(nodes)) {
    return dorvad_refusal("dual-network control and peer address sets must not overlap");
  }
  return {};
}

}  // namespace

// The version is tested first, so a plan in another layout is reported as such and not through
// some later field error. Whether the plan uses two networks follows from the presence of
// storage_network alone.
Result<> NewDorvadDeployment::validate_v2() const {
  if (plan_version != 2) {
    return dorvad_refusal(fmt::format(
        "unsupported Dorvad deployment plan version {}; version 1 is obsolete and version 2 is "
        "required",
        plan_version));
  }
  if (trim(name).empty()) return dorvad_refusal("deployment name must not be empty");
  TRY(check_shape(replication, nodes.size(), allow_below_policy));
  TRY(check_networks(*this));
  // The nodes are passed along because an insecure endpoint may be justified by a declared peer
  // IP. They have not been checked themselves at this point; that follows in the next step.
  TRY(validate_dorvad_s3_endpoint(s3_endpoint, allow_insecure_s3_endpoint, nodes));
  return check_nodes(nodes, storage_network.has_value());
}

// The label only selects the wording, so the same rules apply to both networks. The gateway and
// resolvers are left to check_networks, where they differ by role.
Result<> validate_dorvad_network(std::string_view label, const DorvadDeploymentNetwork& network) {
  if (trim(network.nic_tag).empty()) {
    return dorvad_refusal(fmt::format("{} network nic tag must not be empty", label));
  }
  // The unsigned type matters: passing a negative char to std::isalnum is undefined behaviour,
  // which bytes above 127 would cause where char is signed.
  for (const unsigned char c : network.nic_tag) {
    if (!std::isalnum(c) && c != '_') {
      return dorvad_refusal(fmt::format(
          "{} network nic tag must contain only ASCII letters, digits, or underscores", label));
    }
  }
  // 4094 is the highest usable ID, so 4095 is refused; 0 is accepted and means untagged.
  if (network.vlan_id > 4094) {
    return dorvad_refusal(
        fmt::format("{} network VLAN ID must be 0 (untagged) or in the range 1..=4094", label));
  }
  const auto mask = Ipv4Addr::parse(network.netmask);
  if (!mask) return dorvad_refusal(fmt::format("{} network netmask must be IPv4", label));
  if (!is_contiguous_mask(mask->bits)) {
    return dorvad_refusal(fmt::format("{} network netmask must be contiguous", label));
  }
  return {};
}

bool valid_dorvad_rack(std::string_view rack) {
  // The explicit empty test is needed because all_of is true for an empty range.
  return !rack.empty() && std::ranges::all_of(rack, [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '_' || c == '-';
  });
}

// HTTPS is accepted for any host, including a DNS name, and the flag and node list are not looked
// at. Plain HTTP needs the flag and a literal IPv4 address that is either private, on any port, or
// the peer IP of a declared node on port 7443.
Result<> validate_dorvad_s3_endpoint(std::string_view endpoint, bool allow_insecure,
                                     std::span<const DorvadNodePlacement> nodes) {
  const auto url = http::Url::parse(endpoint);
  if (!url) return dorvad_refusal("Dorvad S3 endpoint must be an absolute URL");
  if (url->host().empty()) return dorvad_refusal("Dorvad S3 endpoint must include a host");
  if (url->scheme() == "https") return {};
  if (url->scheme() != "http" || !allow_insecure) {
    return dorvad_refusal(
        "Dorvad S3 endpoint must use HTTPS unless allow_insecure_s3_endpoint=true");
  }
  // A DNS name is refused because its address can change after the check, so it could not be held
  // to the address rules below.
  const auto address = Ipv4Addr::parse(url->host());
  if (!address)
    return dorvad_refusal("insecure Dorvad S3 endpoint must use an IPv4 address, not DNS");
  if (is_private(*address)) return {};
  const bool declared_peer = std::ranges::any_of(
      nodes, [&](const DorvadNodePlacement& node) { return node.peer_ip == *address; });
  // Port and address must both match: a declared peer on another port is refused, unless its
  // address is private and was accepted above.
  if (url->port() == 7443 && declared_peer) return {};
  return dorvad_refusal(
      "insecure Dorvad S3 endpoint must use a private IPv4 address or a declared Dorvad peer IP "
      "on port 7443");
}

// Stricter than validate_dorvad_s3_endpoint: there is no insecure opt-in, and the URL must be a
// bare origin. A port is not restricted.
Result<> validate_public_s3_endpoint(std::string_view endpoint) {
  auto url = http::Url::parse(endpoint);
  if (!url) {
    return dorvad_refusal(fmt::format("invalid public S3 endpoint: {}", url.error().message()));
  }
  if (url->scheme() != "https") return dorvad_refusal("public S3 endpoint must use HTTPS");
  if (url->host().empty() || !url->userinfo().empty() ||
      (url->path() != "/" && !url->path().empty()) || url->query() || url->fragment()) {
    return dorvad_refusal(
        "public S3 endpoint must be an HTTPS origin without credentials, path, query, or "
        "fragment");
  }
  return {};
}

}  // namespace corvel::store
