/*
 * Collects the node sections that name this machine at one tier, moving to the next tier only
 * while none does, and accepts the outcome if exactly one section is left. MachineKeys holds the
 * machine's side of the comparison and is built once per call, while best_tier classifies a
 * section by the strongest key it carries. Several sections at the deciding tier end the search
 * with a finding; a weaker key is not used to break the tie.
 */
#include "corvel-config-core/resolve/matching.hpp"

#include <set>
#include <utility>

#include "corvel-base/text.hpp"
#include "corvel-config-core/answers/paths.hpp"
#include "corvel-config-core/answers/values.hpp"
#include "corvel-config-core/codes.hpp"

namespace corvel::config {
namespace {

struct MachineKeys {
  Identity identity;
  std::set<std::string> macs;

  explicit MachineKeys(const Facts& facts) : identity(facts.identity.value_or(Identity{})) {
    for (const auto& nic : facts.nics) {
      if (auto mac = nic.normalized_mac()) macs.insert(*mac);
    }
  }

  bool qualifies(const MatchSpec& keys, MatchedBy tier) const {
    switch (tier) {
      case MatchedBy::ServerUuid:
        // Two empty optionals compare equal, so without the first test a section with no UUID
        // would match a machine that reports none.
        return keys.server_uuid && keys.server_uuid == identity.server_uuid;
      case MatchedBy::Serial:
        return keys.serial && identity.serial && trim(*keys.serial) == trim(*identity.serial);
      case MatchedBy::Mac: {
        auto mac = keys.mac.and_then(normalize_mac);
        return mac && macs.contains(*mac);
      }
      case MatchedBy::Unconditional:
        // Holds for a section with no keys at all. One whose keys are set but do not match is not
        // a catch-all.
        return best_tier(keys) == MatchedBy::Unconditional;
    }
    std::unreachable();
  }
};

}  // namespace

std::optional<NodeMatch> match_node(const Answers& answers, const Facts& facts,
                                    Findings& findings) {
  MachineKeys machine(facts);
  if (!machine.identity.server_uuid) {
    findings.add(codes::RESOLVE_FACTS_MISSING_IDENTITY, Pointer() / "",
                 "facts carry no server UUID; identity matching is degraded (§4.2)");
  }

  // A section is tested at every tier whose key it has, so one with a wrong serial can still match
  // by its MAC.
  for (MatchedBy tier : record::members_of<MatchedBy>()) {
    std::vector<size_t> qualified;
    for (size_t i = 0; i < answers.nodes.size(); ++i) {
      if (machine.qualifies(answers.nodes[i].match_keys(), tier)) qualified.push_back(i);
    }
    if (qualified.empty()) continue;
    if (qualified.size() == 1) return NodeMatch{qualified.front(), tier};

    findings.add(codes::RESOLVE_AMBIGUOUS_MATCH, nodes_path(),
                 "{} declarations match this machine at the {} tier: {}", qualified.size(),
                 label_of(tier),
                 join(qualified, ", ", [&](size_t i) { return answers.nodes[i].label(i); }));
    return std::nullopt;
  }

  if (answers.nodes.empty()) {
    findings.add(
        codes::RESOLVE_NODE_SECTION_REQUIRED, nodes_path(),
        "no node section applies to this machine; author one (the interview seeds it from facts)");
  } else {
    findings.add(codes::RESOLVE_UNMATCHED_NODE, nodes_path(),
                 "declarations exist but none matches this machine's identity or MACs");
  }
  return std::nullopt;
}

std::optional<size_t> matched_declaration(const Answers& answers, const Facts& facts) {
  Findings unwanted;
  // An ambiguous match and no match both come back as an empty result here.
  auto match = match_node(answers, facts, unwanted);
  if (!match) return std::nullopt;
  return match->index;
}

MatchedBy best_tier(const MatchSpec& keys) {
  if (keys.server_uuid) return MatchedBy::ServerUuid;
  if (keys.serial) return MatchedBy::Serial;
  return keys.mac ? MatchedBy::Mac : MatchedBy::Unconditional;
}

}  // namespace corvel::config
