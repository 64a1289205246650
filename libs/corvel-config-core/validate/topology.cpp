// An authored placement of the object store's members.

#include "corvel-base/unicode.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-config-core/answers/paths.hpp"
#include "corvel-config-core/answers/values.hpp"
#include "corvel-config-core/codes.hpp"
#include "corvel-config-core/validate/checks.hpp"
#include "corvel-config-core/validate/sightings.hpp"

namespace corvel::config {
namespace {

// An id must equal its index plus one, so the list has to be dense and in order: ids 1, 3, 2 give
// two findings, at indexes 1 and 2. The id test and the count test are independent, so a list can
// fail both.
void check_member_list(const DorvaPolicy& policy, Findings& findings) {
  const auto& members = policy.topology->members;
  auto path = topology_path() / "members";

  for (size_t i = 0; i < members.size(); ++i) {
    if (members[i].member_id == i + 1) continue;
    findings.add(codes::DORVA_TOPOLOGY_MEMBER_IDS_INVALID, path / i / "member_id",
                 "member ID {} must be {}", members[i].member_id, i + 1);
  }
  if (!policy.allows_member_count(members.size())) {
    findings.add(codes::DORVA_TOPOLOGY_POLICY_COUNT_CONFLICT, path,
                 "Dorva fault tolerance requires {} topology members but {} are declared",
                 policy.replication(), members.size());
  }
}

// Serves both network roles. A name that matches no network and a network that lacks cidr or
// infra_range give the same finding, placed on the topology field that holds the name rather than
// on the network.
void check_dorva_topology_network(const DatacenterDefinition& datacenter, std::string_view name,
                                  const Pointer& path, Findings& findings) {
  const Network* network = datacenter.network(name);
  if (network && network->cidr && network->infra_range) return;

  findings.add(codes::DORVA_TOPOLOGY_NETWORK_MISSING, path,
               "Dorva topology network {} needs cidr and infra_range", quote(name));
}

void check_networks(const DatacenterDefinition& datacenter, const DorvaTopologySeed& seed,
                    Findings& findings) {
  check_dorva_topology_network(datacenter, seed.control_network,
                               topology_path() / "control_network", findings);

  auto path = topology_path() / "storage_network";
  // An unset optional compares unequal to a string, so leaving out storage_network passes both
  // branches without a finding. When both roles name one network only the conflict is added here,
  // because the control check above has already looked at that network.
  if (seed.storage_network == seed.control_network) {
    findings.add(codes::DORVA_TOPOLOGY_NETWORK_ROLE_CONFLICT, path,
                 "Dorva control and storage networks must differ");
  } else if (seed.storage_network) {
    check_dorva_topology_network(datacenter, *seed.storage_network, path, findings);
  }
}

// Checks the members one at a time against the declared nodes. One object must serve the whole
// list, with run called in ascending index order, because nodes_ and racks_ carry what earlier
// members used.
class MemberCheck {
 public:
  MemberCheck(const Answers& answers, const DorvaTopologySeed& seed, Findings& findings)
      : answers_(answers), seed_(seed), findings_(findings) {}

  void run(size_t index) {
    const std::string& id = seed_.members[index].node;
    auto path = topology_path() / "members" / index / "node";
    // Looked up before the node is resolved, so two members that name the same undeclared node get
    // the duplicate finding as well as one missing finding each.
    if (auto earlier = nodes_.latest_before(id, index)) {
      findings_.add(codes::DORVA_TOPOLOGY_NODE_DUPLICATE, path,
                    "topology node {} is already used by member {}", quote(id), *earlier);
    }

    // An empty id counts as missing without a lookup. This is the one problem that ends the run
    // early, since the checks below read the node. A duplicate or a node without storage
    // eligibility lets them go on.
    const NodeSection* node = id.empty() ? nullptr : answers_.only_node(id);
    if (!node) {
      return findings_.add(codes::DORVA_TOPOLOGY_NODE_MISSING, path,
                           "topology node {} does not uniquely name a declared node", quote(id));
    }

    if (!node->is_eligible(Eligibility::Storage)) {
      findings_.add(codes::DORVA_TOPOLOGY_NODE_NOT_STORAGE, path,
                    "topology node {} is not storage eligible", quote(id));
    }
    check_server_uuid(*node, path);
    check_rack(*node, index, path);
    check_bound(*node, seed_.control_network, "control");
    // If both roles name one network that the node does not bind, the node gets two findings, one
    // for each role.
    if (seed_.storage_network) check_bound(*node, *seed_.storage_network, "storage");
  }

 private:
  void check_server_uuid(const NodeSection& node, const Pointer& path) {
    const auto& text = node.match_keys().server_uuid;
    if (!text) {
      // The validity test has to come first, because the result of parse is dereferenced without a
      // check. The nil UUID is well formed and is still refused, as it identifies no machine.
      findings_.add(codes::DORVA_TOPOLOGY_SERVER_UUID_MISSING, path,
                    "topology node {} lacks match.server_uuid", quote(*node.id));
    } else if (!is_valid_uuid(*text) || Uuid::parse(*text)->is_nil()) {
      findings_.add(codes::DORVA_TOPOLOGY_SERVER_UUID_INVALID, path,
                    "topology node {} has an invalid server UUID", quote(*node.id));
    }
  }

  void check_rack(const NodeSection& node, size_t index, const Pointer& path) {
    const auto& rack = node.failure_domain;
    // A missing or malformed rack name stops here and never reaches racks_, so two members without
    // a rack are not reported as sharing one.
    if (!rack || !is_valid_rack_name(*rack)) {
      findings_.add(codes::DORVA_TOPOLOGY_FAILURE_DOMAIN_INVALID, path,
                    "topology node {} has no valid Dorvad rack", quote(*node.id));
    } else if (auto earlier = racks_.latest_before(*rack, index)) {
      findings_.add(codes::DORVA_TOPOLOGY_FAILURE_DOMAIN_DUPLICATE, path,
                    "Dorvad rack {} is already used by member {}", quote(*rack), *earlier);
    }
  }

  // The finding sits on the role's field and not on the member: role "control" gives the path
  // topology/control_network. Several unbound nodes therefore share a path, and only the message
  // tells them apart.
  void check_bound(const NodeSection& node, const std::string& network, std::string_view role) {
    if (node.nics.contains(network)) return;
    findings_.add(codes::DORVA_TOPOLOGY_NETWORK_UNBOUND,
                  topology_path() / fmt::format("{}_network", role),
                  "topology node {} does not bind the {} network", quote(*node.id), role);
  }

  const Answers& answers_;
  const DorvaTopologySeed& seed_;
  Findings& findings_;
  // The keys are views into strings owned by the seed and the answers, so both must outlive this
  // object and stay unchanged while it is in use.
  Sightings<std::string_view> nodes_;
  Sightings<std::string_view> racks_;
};

}  // namespace

// The policy must hold a topology, since it is dereferenced before any test. List and network
// findings come first, then those of the members in index order.
void check_dorva_topology(const Answers& answers, const DorvaPolicy& policy, Findings& findings) {
  const DorvaTopologySeed& seed = *policy.topology;
  check_member_list(policy, findings);
  check_networks(answers.definition(), seed, findings);

  MemberCheck check(answers, seed, findings);
  for (size_t i = 0; i < seed.members.size(); ++i) check.run(i);
}

}  // namespace corvel::config
