// The node sections: their names, match keys and NIC bindings.

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-core/answers/paths.hpp"
#include "corvel-config-core/answers/values.hpp"
#include "corvel-config-core/codes.hpp"
#include "corvel-config-core/validate/checks.hpp"
#include "corvel-config-core/validate/sightings.hpp"

namespace corvel::config {
namespace {

// Checks the node sections one at a time, in index order, and adds a finding for each bad name,
// match key, storage setting or NIC binding. check_nodes drives one NodeCheck over all the nodes,
// and that object remembers the ids, MACs and UUIDs already seen, so a repeat is reported on the
// later node with the index of an earlier one. The free functions check parts that need no such
// memory, and descend through a binding into its selectors and aggregates, extending the path as
// they go.
std::optional<std::string> checked_mac(std::string_view text, const Pointer& path,
                                       Findings& findings) {
  auto mac = normalize_mac(text);
  if (!mac)
    findings.add(codes::NODE_MAC_INVALID, path, "{} is not a valid MAC address", quote(text));
  return mac;
}

void check_selector(const NicSelector& selector, const Pointer& path, Findings& findings) {
  // A default Bound has neither gte nor lte, so one equal to it would limit nothing.
  if (selector.speed_gbe == Bound{}) {
    findings.add(codes::NODE_SELECTOR_EMPTY_BOUND, path / "speed_gbe",
                 "bound has no members; set gte and/or lte");
  }
  check_known(selector.link, path / "link", "link state", findings);
  check_known(selector.pick, path / "pick", "pick strategy", findings);
}

void check_aggregate(const AggregateSpec& aggregate, const Pointer& path, Findings& findings) {
  // The two sides differ when both forms are given or neither is. A selector with no members
  // compares true with true and passes, as does a member list with no selector, false with false.
  if (aggregate.select.has_value() != aggregate.members.empty()) {
    findings.add(codes::NODE_AGGREGATE_UNDERSPECIFIED, path,
                 "set exactly one of `select` or `members`");
  }
  if (aggregate.select) check_selector(*aggregate.select, path / "select", findings);
  // Members are checked for syntax alone; the normalized form is dropped, and repeats in the list
  // are not looked for.
  for (size_t i = 0; i < aggregate.members.size(); ++i) {
    checked_mac(aggregate.members[i], path / "members" / i, findings);
  }
  check_known(aggregate.lacp, path / "lacp", "LACP mode", findings);
}

void check_storage(const StorageSpec& storage, const Pointer& path, Findings& findings) {
  check_known(storage.layout, path / "layout", "storage layout", findings);
  for (size_t i = 0; i < storage.vdevs.size(); ++i) {
    // Unknown stands for text that matched no layout, and the path carries the vdev's index to
    // show which entry it was.
    if (storage.vdevs[i].kind != PoolLayout::Unknown) continue;
    report_unknown_value(path / "vdevs" / i / "kind", "vdev kind", findings);
  }
}

class NodeCheck {
 public:
  NodeCheck(const Answers& answers, Findings& findings) : answers_(answers), findings_(findings) {}

  // Must be called with rising indexes on the same object, because the sightings treat whatever
  // was recorded before as earlier. The index has to be within answers.nodes.
  void run(size_t index) {
    const NodeSection& node = answers_.nodes[index];
    auto path = nodes_path() / index;

    check_names(node, index, path);
    if (const auto& mac = node.match_keys().mac) check_mac(*mac, index, path / "match" / "mac");
    if (const auto& uuid = node.match_keys().server_uuid) {
      check_uuid(*uuid, index, path / "match" / "server_uuid");
    }

    // Each unrecognized role gives its own finding, but all of them point to the eligibility list
    // as a whole.
    for (Eligibility role : node.eligibility) {
      if (role != Eligibility::Unknown) continue;
      report_unknown_value(path / "eligibility", "eligibility value", findings_);
    }
    if (node.storage) check_storage(*node.storage, path / "storage", findings_);

    for (const auto& [network, binding] : node.nics) {
      check_binding(network, binding, path / "nics" / network);
    }
  }

 private:
  void check_names(const NodeSection& node, size_t index, const Pointer& path) {
    // A node without an id is not recorded, so two nameless nodes do not count as duplicates. Ids
    // are compared exactly as written.
    if (auto first = node.id ? ids_.first_before(*node.id, index) : std::nullopt) {
      findings_.add(codes::NODE_DUPLICATE_ID, path / "id", "id {} already used by node {}",
                    quote(*node.id), *first);
    }
    if (node.hostname && !is_valid_hostname(*node.hostname)) {
      findings_.add(codes::NODE_HOSTNAME_INVALID, path / "hostname",
                    "{} is not a valid RFC 1123 hostname", quote(*node.hostname));
    }
  }

  // Records the normalized form, so that two spellings of one address meet as the same key. Only
  // match MACs are recorded; those in NIC bindings go through checked_mac alone.
  void check_mac(std::string_view text, size_t index, const Pointer& path) {
    auto mac = checked_mac(text, path, findings_);
    if (!mac) return;

    // Names the latest sighting, unlike the id and UUID checks: with one MAC on nodes 0, 1 and 2,
    // node 1 points to node 0 and node 2 to node 1.
    if (auto earlier = macs_.latest_before(*mac, index)) {
      findings_.add(codes::NODE_DUPLICATE_MATCH_MAC, path, "MAC {} already matched by node {}",
                    *mac, *earlier);
    }
  }

  void check_uuid(std::string_view text, size_t index, const Pointer& path) {
    if (!is_valid_uuid(text)) {
      findings_.add(codes::NODE_UUID_INVALID, path, "{} is not a valid UUID", quote(text));
    } else if (auto first = uuids_.first_before(ascii_lower(text), index)) {
      findings_.add(codes::NODE_DUPLICATE_MATCH_UUID, path,
                    "server UUID already matched by node {}", *first);
    }
  }

  void check_binding(std::string_view network, const NicBinding& binding, const Pointer& path) {
    // Whether a network is declared can only be asked of a definition; in another form the
    // binding's own contents are still checked.
    if (is_definition_form(answers_) && !answers_.definition().network(network)) {
      findings_.add(codes::NODE_NIC_NETWORK_UNKNOWN, path,
                    "network {} is not declared by the datacenter definition", quote(network));
    }

    if (binding.mac) checked_mac(*binding.mac, path / "mac", findings_);
    if (binding.select) check_selector(*binding.select, path / "select", findings_);
    if (binding.aggregate) check_aggregate(*binding.aggregate, path / "aggregate", findings_);
  }

  const Answers& answers_;
  Findings& findings_;
  // These keys are views of the text in answers_, which must therefore stay alive and unchanged.
  // The MACs and UUIDs are derived strings, so those two maps own their keys.
  Sightings<std::string_view> ids_;
  Sightings<std::string> macs_;
  Sightings<std::string> uuids_;
};

}  // namespace

void check_nodes(const Answers& answers, Findings& findings) {
  // One object for the whole list: a new one for each node would start with empty sightings and
  // find no duplicates.
  NodeCheck check(answers, findings);
  for (size_t i = 0; i < answers.nodes.size(); ++i) check.run(i);
}

}  // namespace corvel::config
