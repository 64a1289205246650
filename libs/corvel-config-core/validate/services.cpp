// The service policies, held against the nodes that could carry them. A shortfall that genesis can
// live with is a warning; a policy that can never be met is an error.

#include <set>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-core/answers/paths.hpp"
#include "corvel-config-core/answers/values.hpp"
#include "corvel-config-core/codes.hpp"
#include "corvel-config-core/validate/checks.hpp"

namespace corvel::config {
namespace {

/// How many nodes may take a role, and over how many failure domains they spread.
struct Supply {
  // Counts all eligible nodes, including those that declare no failure domain.
  size_t nodes = 0;
  // Counts distinct declared domains. Three eligible nodes, two in domain "a" and one with none,
  // make 3 nodes and 1 domain.
  size_t domains = 0;
};

Supply supply_of(const Answers& answers, Eligibility role) {
  size_t nodes = 0;
  // Holds views of the nodes' own strings, which outlive this local set.
  std::set<std::string_view> domains;
  for (const auto& node : answers.nodes) {
    if (!node.is_eligible(role)) continue;
    ++nodes;
    if (node.failure_domain) domains.insert(*node.failure_domain);
  }
  return {nodes, domains.size()};
}

/// How one service words the two findings about its spread.
struct SpreadWording {
  // The argument types of the two format strings have to match what check_spread passes: the
  // quoted text, then min_domains from a const policy and domains from its own non-const Supply.
  // If those expressions change type, these declarations must change with them.
  Code unknown_across;
  fmt::format_string<std::string> unknown_across_message;
  Code below_policy;
  fmt::format_string<const uint32_t&, size_t&> below_policy_message;
};

// The strings are checked against those argument types when compiled, so a placeholder too many in
// any of the three wordings fails the build.
constexpr SpreadWording CONTROL_PLANE_SPREAD{
    codes::CONTROL_PLANE_SPREAD_UNKNOWN_ACROSS,
    "{} is not a known spread dimension (expected \"failure_domain\")",
    codes::CONTROL_PLANE_SPREAD_BELOW_POLICY,
    "policy wants {} distinct failure domains but the declared eligible nodes span {}; below "
    "policy until more domains are represented",
};
constexpr SpreadWording DORVA_SPREAD{
    codes::DORVA_SPREAD_UNKNOWN_ACROSS,
    "{} is not a known spread dimension",
    codes::DORVA_SPREAD_BELOW_POLICY,
    "Dorva policy wants {} failure domains but declared storage nodes span {}; below policy until "
    "more domains join",
};
constexpr SpreadWording BOOTER_SPREAD{
    codes::BOOTER_SPREAD_UNKNOWN_ACROSS,
    "{} is not a known spread dimension",
    codes::BOOTER_SPREAD_BELOW_POLICY,
    "booter policy wants {} failure domains but declared candidates span {}",
};

// Gives at most one finding. An unknown dimension ends the check, since counting failure domains
// would not answer it; an absent one is taken as failure_domain. With min_domains 3 and nodes in
// two domains, the policy is reported as not yet met.
void check_spread(const std::optional<SpreadPolicy>& spread, Supply supply,
                  const SpreadWording& wording, const Pointer& service, Findings& findings) {
  if (!spread) return;

  if (spread->across && spread->across != "failure_domain") {
    findings.add(wording.unknown_across, service / "spread" / "across",
                 wording.unknown_across_message, quote(*spread->across));
  } else if (supply.nodes > 0 && supply.domains < spread->min_domains.value_or(0)) {
    findings.add(wording.below_policy, service / "spread" / "min_domains",
                 wording.below_policy_message, *spread->min_domains, supply.domains);
  }
}

}  // namespace

// Asks for definition() without testing the form of the answers, so the caller has to have settled
// that; the same holds for the two checks below.
void check_control_plane(const Answers& answers, Findings& findings) {
  const auto& policy = answers.definition().control_plane;
  if (!policy) return;

  auto path = datacenter_path() / "control_plane";
  // Does not return: zero seats go on to the tolerance check, and may be reported there as well.
  // An absent count is not equal to 0 and leaves further down.
  if (policy->seats == 0u) {
    findings.add(codes::CONTROL_PLANE_SEATS_ZERO, path / "seats",
                 "a cluster has at least one seat");
  }
  check_known(policy->fault_tolerance, path / "fault_tolerance", "fault-tolerance value", findings);
  if (!policy->seats) return;

  uint32_t seats = *policy->seats;
  auto tolerance = policy->fault_tolerance.value_or(FaultTolerance::None);
  // A tolerance that a single node satisfies is left out by the first test, so a count of zero is
  // not reported twice on its account. If three nodes are needed and two seats declared, the two
  // settings contradict each other, whatever nodes join later.
  if (uint32_t needed = nodes_needed(tolerance); needed > 1 && seats < needed) {
    findings.add(codes::CONTROL_PLANE_SEATS_TOLERANCE_CONFLICT, path / "seats",
                 "fault tolerance \"{}\" requires at least {} seats; {} declared", tolerance,
                 needed, seats);
  }

  auto supply = supply_of(answers, Eligibility::ControlPlane);
  // With no eligible node declared there is nothing to measure against, so this stays silent. One
  // eligible node for three seats reads "only 1 of 3 seats".
  if (supply.nodes > 0 && supply.nodes < seats) {
    findings.add(codes::CONTROL_PLANE_SEATS_BELOW_POLICY, path / "seats",
                 "only {} of {} seats can be filled from declared nodes; the cluster will be below "
                 "policy until more eligible nodes join",
                 supply.nodes, seats);
  }
  check_spread(policy->spread, supply, CONTROL_PLANE_SPREAD, path, findings);
}

// Checks the name and the tolerance first, as they stand on their own, and then the policy against
// the nodes eligible for storage. None of the findings ends the check, so a missing name does not
// hide a shortage of nodes.
void check_dorva(const Answers& answers, Findings& findings) {
  if (!answers.definition().wants_dorva()) return;
  // Relies on wants_dorva() being true only when the dorva block is present.
  const DorvaPolicy& policy = *answers.definition().dorva;

  auto path = datacenter_path() / "dorva";
  // A name of nothing but blanks counts as missing. The validity test comes second, so a name gets
  // one of the two findings and not both.
  if (!policy.cluster_name || trim(*policy.cluster_name).empty()) {
    findings.add(codes::DORVA_CLUSTER_NAME_MISSING, path / "cluster_name",
                 "Dorva is enabled but no cluster_name is declared; registration in the storage "
                 "registry is keyed by this name");
  } else if (!is_valid_object_name(*policy.cluster_name)) {
    // Genesis registers the storage cluster under this name, and the storage commands name the
    // cluster by it.
    findings.add(codes::DORVA_CLUSTER_NAME_INVALID, path / "cluster_name",
                 "cluster_name {} cannot name the storage cluster: use at most 63 letters, digits "
                 "and hyphens that begin with a lower-case letter and do not end in a hyphen",
                 quote(*policy.cluster_name));
  }
  check_known(policy.fault_tolerance, path / "fault_tolerance", "Dorva fault-tolerance value",
              findings);

  auto supply = supply_of(answers, Eligibility::Storage);
  // Having no storage node is reported once, on the node list. The replication and spread
  // comparisons are skipped, since they would only restate it.
  if (supply.nodes == 0) {
    findings.add(codes::DORVA_NO_ELIGIBLE_NODE, nodes_path(),
                 "Dorva is enabled but no declared node has storage eligibility");
  } else {
    // If replication() is 3 and two storage nodes are declared, this reports 3 against 2.
    if (supply.nodes < policy.replication()) {
      findings.add(codes::DORVA_NODES_BELOW_POLICY, path / "fault_tolerance",
                   "Dorva durability requires {} storage nodes but only {} are declared; genesis "
                   "will start the permanent first member at RF=1 and remain below policy",
                   policy.replication(), supply.nodes);
    }
    check_spread(policy.spread, supply, DORVA_SPREAD, path, findings);
  }

  if (policy.topology) check_dorva_topology(answers, policy, findings);
}

// The origins run on nodes eligible for the control plane, so the supply is counted with that role
// and not one of their own.
void check_booter(const Answers& answers, Findings& findings) {
  if (!answers.definition().wants_booter()) return;
  const BooterPolicy& policy = *answers.definition().booter;

  auto supply = supply_of(answers, Eligibility::ControlPlane);
  // Returns at once because what remains only compares the policy with the supply, and that is
  // empty.
  if (supply.nodes == 0) {
    return findings.add(codes::BOOTER_NO_ELIGIBLE_NODE, nodes_path(),
                        "booter is enabled but no declared node has control-plane eligibility");
  }

  auto path = datacenter_path() / "booter";
  // Two wanted instances and one eligible node are reported as 2 against 1.
  if (supply.nodes < policy.target_instances()) {
    findings.add(codes::BOOTER_INSTANCES_BELOW_POLICY, path / "instances",
                 "booter policy wants {} active origins but only {} eligible nodes are declared; "
                 "genesis will start one permanent origin",
                 policy.target_instances(), supply.nodes);
  }
  check_spread(policy.spread, supply, BOOTER_SPREAD, path, findings);
}

}  // namespace corvel::config
