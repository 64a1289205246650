/*
 * Deals the seats of a service out across failure domains and judges the result. propose_seats
 * orders the eligible nodes, gives each a turn, sorts the turns and keeps as many as there are
 * seats; is_below_policy then measures such a proposal against the policy. The other two functions
 * work on their own inputs and share no state with these.
 */
#include "corvel-config-core/resolve/seats.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-config-core/answers/values.hpp"

namespace corvel::config {
namespace {

/// Positions in `nodes`: those with an id in the order of their ids, then the others.
std::vector<size_t> candidates_for(const std::vector<NodeSection>& nodes, Eligibility role) {
  std::vector<size_t> candidates;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].is_eligible(role)) candidates.push_back(i);
  }
  std::ranges::stable_sort(candidates, [&](size_t a, size_t b) {
    // A plain comparison would put nodes without an id first, since an empty optional sorts before
    // any value.
    return nodes[a].id && (!nodes[b].id || nodes[a].id < nodes[b].id);
  });
  return candidates;
}

/// A candidate's place in the deal: every domain gives one node per round.
struct Turn {
  size_t round;
  size_t domain;
  size_t position;
};

}  // namespace

std::vector<SeatProposal> propose_seats(const std::vector<NodeSection>& nodes, Eligibility role,
                                        size_t seats) {
  struct Domain {
    size_t order;
    size_t dealt = 0;
  };
  std::map<std::string_view, Domain> domains;
  std::vector<Turn> turns;
  for (size_t position : candidates_for(nodes, role)) {
    if (const auto& name = nodes[position].failure_domain) {
      // The size is read before the insertion, so domains are numbered 0, 1, 2 as they first
      // appear among the sorted candidates.
      Domain& domain = domains.try_emplace(*name, Domain{domains.size()}).first->second;
      turns.push_back({domain.dealt++, domain.order, position});
    } else {
      // The largest round puts these nodes after every dealt one, and the stable sort keeps their
      // order.
      turns.push_back({SIZE_MAX, 0, position});
    }
  }
  // With a and b in rack1 and c in rack2, the turns are (0,0), (1,0) and (0,1). Sorting gives a,
  // c, b, so two seats already span both racks.
  std::ranges::stable_sort(turns, {},
                           [](const Turn& turn) { return std::pair(turn.round, turn.domain); });

  std::vector<SeatProposal> proposal;
  for (uint32_t seat = 1; seat <= std::min(seats, turns.size()); ++seat) {
    size_t position = turns[seat - 1].position;
    proposal.push_back({seat, nodes[position].label(position), nodes[position].failure_domain});
  }
  return proposal;
}

bool is_below_policy(const std::vector<SeatProposal>& proposal, size_t seats,
                     const std::optional<SpreadPolicy>& spread) {
  // A policy without a minimum counts as 0 domains and cannot fail.
  return proposal.size() < seats ||
         (spread && domain_count(proposal) < spread->min_domains.value_or(0));
}

FdbMechanism fdb_mechanism(FaultTolerance tolerance, uint32_t seats) {
  // A tolerance that needs 5 nodes with 4 seats gives 4, which is short of triple and so yields
  // double on 3.
  uint32_t nodes = std::min(nodes_needed(tolerance), seats);
  if (nodes >= 5) return {"triple", 5, 2};
  if (nodes >= 3) return {"double", 3, 1};
  return {"single", 1, 0};
}

std::map<Uuid, std::string> approved_cn_fault_domains(const std::vector<NodeSection>& nodes) {
  std::map<Uuid, std::string> domains;
  for (const auto& node : nodes) {
    const auto& text = node.match_keys().server_uuid;
    if (!text || !is_valid_uuid(*text)) continue;
    // A domain of blanks counts as none, but a real one is stored untrimmed.
    if (!node.failure_domain || trim(*node.failure_domain).empty()) continue;

    Uuid uuid = *Uuid::parse(*text);
    // If two nodes give the same UUID, the later one's domain replaces the earlier.
    if (!uuid.is_nil()) domains[uuid] = *node.failure_domain;
  }
  return domains;
}

}  // namespace corvel::config
