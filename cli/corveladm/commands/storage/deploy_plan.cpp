/*
 * Defines what a valid Dorvad deployment plan is and converts plans between TOML, a revision hash
 * and the admin request. Loading parses the file and then validates it, from the version through
 * the cluster and network fields to the endpoint and the nodes. The checks stop at the first
 * broken rule. Conversion to a request validates again, because a plan can also be built in memory
 * without passing through load.
 */
#include "corveladm/commands/storage/deploy_plan.hpp"

#include <set>

#include "corvel-base/file.hpp"
#include "corvel-base/text.hpp"
#include "corvel-crypto/digest.hpp"
#include "corvel-http/url.hpp"
#include "corvel-record/table.hpp"

namespace corveladm::storage_deploy {

using corvel::fail;

CORVEL_RECORD(Cluster, deny_unknown, FIELD(name), FIELD(region), FIELD(image_uuid),
              FIELD(replication), FIELD(s3_endpoint), FIELD(allow_insecure_s3_endpoint).defaulted(),
              FIELD(require_fdb_ha));
CORVEL_RECORD(Network, deny_unknown, omit_absent, FIELD(nic_tag), FIELD(vlan_id).omit_empty(),
              FIELD(netmask), FIELD(gateway), FIELD(resolvers).omit_empty());
CORVEL_RECORD(Node, deny_unknown, FIELD(node_id), FIELD(rack), FIELD(cn_uuid), FIELD(control_ip),
              FIELD(peer_ip));
CORVEL_RECORD(DorvadDeploymentPlan, deny_unknown, omit_absent, FIELD(version), FIELD(cluster),
              FIELD(control_network), FIELD(storage_network), FIELD(node));

namespace {

bool is_blank(std::string_view text) {
  return corvel::trim(text).empty();
}

// Empty text passes, since no character breaks the rule; callers that need a value test for
// emptiness first. Only ASCII counts as alphanumeric, whatever the locale.
bool only_of(std::string_view text, std::string_view extra) {
  for (char c : text) {
    const bool alphanumeric =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alphanumeric && !extra.contains(c)) return false;
  }
  return true;
}

// Matches the three private IPv4 ranges by their leading bits. For the middle one, 172 << 4 | 1 is
// 2753, the top twelve bits shared by 172.16 through 172.31; 172.32 gives 2754 and is not matched.
bool is_private(Ipv4Addr address) {
  const uint32_t bits = address.bits;
  return bits >> 24 == 10 || bits >> 20 == (172u << 4 | 1) || bits >> 16 == (192u << 8 | 168);
}

// HTTPS is accepted with any host. Plain HTTP needs both the plan's explicit permission and an
// eligible address, so the flag alone does not open it to every host.
Result<> validate_s3_endpoint(const DorvadDeploymentPlan& plan) {
  const std::string_view insecure =
      "cluster.s3_endpoint must use HTTPS unless allow_insecure_s3_endpoint = true and it is "
      "either a private IPv4 HTTP endpoint or a declared Dorvad peer IP on port 7443";
  const auto url = TRY(corvel::http::Url::parse(plan.cluster.s3_endpoint)
                           .context("cluster.s3_endpoint must be an absolute URL"));
  if (url.host().empty()) return fail("cluster.s3_endpoint must include a host");
  if (url.scheme() == "https") return {};

  bool eligible = false;
  // A host name does not parse as an IPv4 address and so cannot qualify for HTTP. A private
  // address qualifies on any port, but a peer address outside the private ranges does so only on
  // port 7443.
  if (auto host = Ipv4Addr::parse(url.host())) {
    const bool peer_port = url.port() == 7443;
    eligible = is_private(*host);
    for (const Node& node : plan.node) eligible = eligible || (peer_port && node.peer_ip == *host);
  }
  if (url.scheme() == "http" && plan.cluster.allow_insecure_s3_endpoint && eligible) return {};
  return fail("{}", insecure);
}

// Collects each kind of value in a set; insert reports false in second when the value was already
// there, which exposes a duplicate as soon as it appears.
Result<> validate_nodes(const DorvadDeploymentPlan& plan) {
  const bool dual = plan.storage_network.has_value();
  std::set<uint32_t> ids;
  std::set<std::string> racks;
  std::set<Uuid> cns;
  std::set<Ipv4Addr> controls, peers;
  for (const Node& node : plan.node) {
    if (node.node_id == 0 || !ids.insert(node.node_id).second)
      return fail("node.node_id values must be unique, non-zero immutable IDs");
    // The emptiness test is needed because only_of accepts an empty string.
    if (node.rack.empty() || !only_of(node.rack, "._-"))
      return fail("node.rack must contain only ASCII letters, digits, '.', '_', or '-'");
    if (!racks.insert(node.rack).second)
      return fail("node.rack values must be unique fault domains");
    if (!cns.insert(node.cn_uuid).second)
      return fail("node.cn_uuid values must select distinct compute nodes");
    if (!controls.insert(node.control_ip).second)
      return fail("node.control_ip values must be unique");
    if (!peers.insert(node.peer_ip).second) return fail("node.peer_ip values must be unique");
    // With one network a member has a single address, so both fields must name it. With two, the
    // same address in both would leave the networks indistinct.
    if (!dual && node.control_ip != node.peer_ip)
      return fail("single-network node.control_ip and node.peer_ip must match");
    if (dual && node.control_ip == node.peer_ip)
      return fail("dual-network node.control_ip and node.peer_ip must differ");
  }
  // The loop compares a member only with itself. This catches a clash across members, such as node
  // 1's control address being node 2's peer address, and has to wait until both sets are full.
  if (dual) {
    for (const Ipv4Addr& control : controls)
      if (peers.contains(control))
        return fail("dual-network control and peer address sets must not overlap");
  }
  return {};
}

// Takes the network by value so that its strings and resolver list can be moved on; a caller that
// still needs its own copy must not move it in.
corvel::admin::DorvadDeploymentNetwork request_network(Network network) {
  return {.gateway = network.gateway,
          .netmask = std::move(network.netmask),
          .nic_tag = std::move(network.nic_tag),
          .resolvers = std::move(network.resolvers),
          .vlan_id = network.vlan_id};
}

}  // namespace

// The name is the plan section being checked and serves only to make the messages point at the
// right place.
Result<> validate_network(std::string_view name, const Network& network) {
  if (is_blank(network.nic_tag)) return fail("{}.nic_tag must not be empty", name);
  if (!only_of(network.nic_tag, "_")) {
    return fail(
        "{}.nic_tag must contain only ASCII letters, digits, or underscores (Vesprix "
        "/usbkey/config tags cannot contain `-`)",
        name);
  }
  if (network.vlan_id > 4094)
    return fail("{}.vlan_id must be 0 (untagged) or in the range 1..=4094", name);
  const auto mask = TRY(Ipv4Addr::parse(network.netmask).context("{}.netmask must be IPv4", name));
  const uint32_t hosts = ~mask.bits;
  if (((hosts + 1) & hosts) != 0) return fail("{}.netmask must be a contiguous IPv4 netmask", name);
  return {};
}

// Version comes first, so an older plan is told about its version and not about fields whose rules
// have since changed.
Result<> validate(const DorvadDeploymentPlan& plan) {
  if (plan.version == 1) {
    return fail(
        "Dorvad deployment plan version 1 is obsolete; use version {} with explicit control and "
        "peer addresses",
        PLAN_VERSION);
  }
  if (plan.version != PLAN_VERSION) {
    return fail("unsupported Dorvad deployment plan version {} (expected {})", plan.version,
                PLAN_VERSION);
  }
  if (is_blank(plan.cluster.name)) return fail("cluster.name must not be empty");
  if (is_blank(plan.cluster.region)) return fail("cluster.region must not be empty");
  TRY(validate_network("control_network", plan.control_network));
  // Required here and forbidden on the storage network, since the zone's DNS settings come from
  // the control network.
  if (plan.control_network.resolvers.empty())
    return fail("control_network.resolvers must contain at least one resolver");
  if (const auto& storage = plan.storage_network) {
    TRY(validate_network("storage_network", *storage));
    if (storage->nic_tag == plan.control_network.nic_tag)
      return fail("control_network.nic_tag and storage_network.nic_tag must differ");
    if (storage->gateway) {
      return fail(
          "storage_network.gateway must be omitted; the control network owns the zone default "
          "route");
    }
    if (!storage->resolvers.empty()) {
      return fail(
          "storage_network.resolvers must be omitted; zone DNS uses control_network.resolvers");
    }
  }

  const uint32_t replication = plan.cluster.replication;
  // Tested ahead of the general range so that 2 gets its own explanation; the range check would
  // refuse it too.
  if (replication == 2)
    return fail("cluster.replication = 2 is refused because every write would require both nodes");
  if (plan.node.size() < 3)
    return fail("Dorvad deployment requires at least three [[node]] entries");
  // Together with the odd rule below, three or four nodes allow a factor of 3 alone, while five
  // allow 3 or 5.
  if (replication < 3 || replication > plan.node.size())
    return fail(
        "cluster.replication must be at least 3 and no greater than the declared node count");
  if (replication % 2 == 0)
    return fail("cluster.replication must be odd so read and write quorums cannot split evenly");
  // A strict order gives the same members one listing, which matters because revision hashes the
  // nodes in the order they are written. The loop bound adds to i instead of subtracting from the
  // unsigned size.
  for (size_t i = 0; i + 1 < plan.node.size(); ++i)
    if (plan.node[i].node_id >= plan.node[i + 1].node_id)
      return fail("node.node_id values must be sorted in strictly increasing order");

  TRY(validate_s3_endpoint(plan));
  return validate_nodes(plan);
}

Result<DorvadDeploymentPlan> load(std::string_view path) {
  auto text =
      TRY(corvel::read_file(corvel::Path(path)).context("reading deployment plan {}", path));
  auto plan = TRY(corvel::record::from_toml<DorvadDeploymentPlan>(text).context(
      "parsing deployment plan {}", path));
  TRY(validate(plan));
  return plan;
}

Result<std::string> write(const DorvadDeploymentPlan& plan, corvel::record::TomlArrays arrays) {
  return corvel::record::to_toml(plan, arrays);
}

// Hashes the plan as written back in compact form, not the file's bytes, so comments and spacing
// in the file do not alter the revision. The array style must stay fixed: another layout would
// give an unchanged plan a different hash.
Result<std::string> revision(const DorvadDeploymentPlan& plan) {
  return corvel::crypto::sha256_hex(TRY(write(plan, corvel::record::TomlArrays::Compact)));
}

// Callable only on a plan that is being given up, because names, networks and racks are moved out
// of it. Validation has to run before the first move, while the fields are still intact.
Result<corvel::admin::NewDorvadDeployment> DorvadDeploymentPlan::into_request() && {
  TRY(validate(*this));
  corvel::admin::NewDorvadDeployment request{
      .allow_below_policy = false,
      .allow_insecure_s3_endpoint = cluster.allow_insecure_s3_endpoint,
      .control_network = request_network(std::move(control_network)),
      .image_uuid = cluster.image_uuid,
      .name = std::move(cluster.name),
      .plan_version = version,
      .region = std::move(cluster.region),
      .replication = cluster.replication,
      .require_fdb_ha = cluster.require_fdb_ha,
      .s3_endpoint = std::move(cluster.s3_endpoint),
  };
  // Left unset for a single-network plan, in which control and peer addresses are the same.
  if (storage_network) request.storage_network = request_network(std::move(*storage_network));
  request.nodes.reserve(node.size());
  for (Node& member : node) {
    // The admin port is one constant for all members and cannot be set in the plan.
    request.nodes.push_back({.admin_port = ADMIN_PORT,
                             .cn_uuid = member.cn_uuid,
                             .control_ip = member.control_ip,
                             .node_id = member.node_id,
                             .peer_ip = member.peer_ip,
                             .rack = std::move(member.rack)});
  }
  return request;
}

}  // namespace corveladm::storage_deploy
