/*
 * Serves the bindings one after another against a sorted copy of the machine's links. A binding is
 * resolved by MAC, by selector or as an aggregate, and each success is recorded in NicResolver:
 * carried_ notes the network and VLAN on the link, and a new bond also enters its members in
 * bond_members_ and itself in bonds_. Later bindings consult these records, so the outcome depends
 * on the order in which bindings arrive. A binding that fails adds nothing to them.
 */
#include "corvel-config-core/resolve/nics.hpp"

#include <algorithm>
#include <set>
#include <tuple>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-core/answers/paths.hpp"
#include "corvel-config-core/answers/values.hpp"
#include "corvel-config-core/codes.hpp"

namespace corvel::config {
namespace {

constexpr uint64_t MBPS_PER_GBPS = 1000;

/// One network asking for a link.
struct Request {
  // A view of the key in the node's `nics`. carried_ keeps it beyond the request, so the node
  // section must outlive the resolver.
  std::string_view network;
  std::optional<uint16_t> vlan;
  Pointer path;
};

/// The machine's links with their MACs normalised, in the order that `pick: first` means.
std::vector<NicFact> candidates_of(const Facts& facts) {
  auto links = facts.nics;
  for (auto& link : links) link.mac = link.normalized_mac();
  // find_by_mac does a binary search by MAC and depends on this order. Links without a valid MAC
  // come first, because an empty optional sorts before any value.
  std::ranges::stable_sort(links, {},
                           [](const NicFact& link) { return std::tie(link.mac, link.name); });
  return links;
}

bool satisfies(const NicFact& link, const NicSelector& selector) {
  // Comparing with true and false, rather than negating, makes a link of unknown state fail both
  // tests.
  if (selector.link == LinkState::Up && link.link_up != true) return false;
  if (selector.link == LinkState::Down && link.link_up != false) return false;
  // Selectors speak in Gbps and facts in Mbps, so 10 in a selector stands for 10 * 1000 = 10000 in
  // the facts. An unknown speed is judged as 0.
  return !selector.speed_gbe ||
         selector.speed_gbe->admits(link.speed_mbps.value_or(0), MBPS_PER_GBPS);
}

/// Bindings whose keys are equal share one bond.
AggregateSpec bond_key(AggregateSpec spec) {
  // Different spellings of a MAC must give equal keys, or two networks meant for one bond would
  // compete for its members. A text that does not parse is kept in lower case. An unset LACP mode
  // equals an explicit Active for the same reason.
  for (auto& member : spec.members) member = normalize_mac(member).value_or(ascii_lower(member));
  spec.lacp = spec.lacp.value_or(LacpMode::Active);
  return spec;
}

class NicResolver {
 public:
  NicResolver(const Facts& facts, Findings& findings)
      : links_(candidates_of(facts)), findings_(findings) {
    // Members are collected under the aggregate's name as they report it, so an aggregate that no
    // link names is not known here.
    for (const auto& link : links_) {
      if (link.aggregated_into) aggregates_[*link.aggregated_into].push_back(link.name);
    }
  }

  // If several forms are set, the MAC wins over the selector and the selector over the aggregate.
  // A binding with none of them yields nothing and adds no finding.
  std::optional<ResolvedNic> bind(const NicBinding& binding, const Request& request) {
    if (binding.mac) return bind_mac(*binding.mac, request);
    if (binding.select) return bind_selected(*binding.select, request);
    if (binding.aggregate) return bind_aggregate(bond_key(*binding.aggregate), request);
    return std::nullopt;
  }

 private:
  using Links = std::vector<const NicFact*>;

  std::optional<ResolvedNic> bind_mac(std::string_view mac, const Request& request) {
    // Where aggr0 and its first member share a MAC, this preference chooses aggr0, the link that
    // can carry a network. If the only holder is an enslaved link, take_link reports it.
    const NicFact* link =
        find_by_mac(mac, request, [](const NicFact& link) { return !link.aggregated_into; });
    if (!link) return std::nullopt;

    // The facts may still show such a link as standalone, since the bond was formed during this
    // run, so the test in take_link would not catch it.
    if (bond_members_.contains(link->name)) {
      findings_.add(codes::RESOLVE_NIC_ALREADY_BOUND, request.path,
                    "{} is consumed as a bond member", link->name);
      return std::nullopt;
    }
    if (!check_vlan_is_free(link->name, request)) return std::nullopt;
    return take_link(*link, Provenance::Concrete, request);
  }

  std::optional<ResolvedNic> bind_selected(const NicSelector& selector, const Request& request) {
    // Enslaved links stay in the running, so that a selector that lands on one is reported.
    Links matches;
    for (const auto& link : links_) {
      // A link already taken on the same VLAN is passed over without a finding. If an untagged
      // network has net0, a second untagged one with the same selector and `pick: first` gets the
      // next match, while one on VLAN 20 can share net0.
      bool is_free = !bond_members_.contains(link.name) && !carried_on(link.name, request.vlan);
      if (is_free && satisfies(link, selector)) matches.push_back(&link);
    }

    if (matches.empty()) {
      findings_.add(codes::RESOLVE_NIC_NO_MATCH, request.path,
                    "selector matched no NIC on this machine");
      return std::nullopt;
    }
    if (matches.size() > 1 && selector.pick != Pick::First) {
      findings_.add(codes::RESOLVE_NIC_AMBIGUOUS, request.path,
                    "selector matched {} NICs and no pick strategy is set", matches.size());
      return std::nullopt;
    }
    return take_link(*matches.front(), Provenance::Selector, request);
  }

  std::optional<ResolvedNic> take_link(const NicFact& link, Provenance provenance,
                                       const Request& request) {
    if (link.aggregated_into) {
      findings_.add(codes::RESOLVE_NIC_SELECTOR_HIT_AGGREGATED_MEMBER, request.path,
                    "{} is enslaved to aggregate {}; bind the aggregate instead", link.name,
                    *link.aggregated_into);
      return std::nullopt;
    }
    carry(link.name, request);
    return ResolvedNic{link.name, link.mac, link.speed_mbps, provenance};
  }

  std::optional<ResolvedNic> bind_aggregate(const AggregateSpec& key, const Request& request) {
    // This has to precede the member search. The bond's links are in bond_members_ by now, so a
    // second network with an equal key would find them in use instead of sharing the bond on its
    // own VLAN.
    for (const auto& [earlier_key, bond] : bonds_) {
      if (earlier_key != key) continue;
      if (!check_vlan_is_free(bond.link, request)) return std::nullopt;
      carry(bond.link, request);
      return bond;
    }

    // Named members take precedence, and the selector is then ignored.
    Links members =
        key.members.empty() ? selected_members(key.select) : named_members(key.members, request);
    auto bond = form_bond(members, request);
    if (!bond) return std::nullopt;

    bond->lacp = key.lacp;
    // An adopted aggregate brings in all the members that the facts give it, so naming one of its
    // two links claims both.
    bond_members_.insert(bond->members.begin(), bond->members.end());
    carry(bond->link, request);
    bonds_.emplace_back(key, *bond);
    return bond;
  }

  Links named_members(const std::vector<std::string>& macs, const Request& request) {
    Links members;
    for (const auto& mac : macs) {
      // The reverse of the preference in bind_mac: a bond is built from the underlying link, not
      // from the aggregate that shares its MAC.
      const NicFact* link = find_by_mac(
          mac, request, [this](const NicFact& link) { return !aggregates_.contains(link.name); });
      // A member that is missing or in use is dropped, and the bond goes ahead with the rest, even
      // a single link. If none is left, form_bond adds its own finding.
      if (!link) continue;

      if (is_in_use(link->name)) {
        findings_.add(codes::RESOLVE_NIC_ALREADY_BOUND, request.path,
                      "{} is already bound to another network", link->name);
      } else {
        members.push_back(link);
      }
    }
    return members;
  }

  Links selected_members(const std::optional<NicSelector>& selector) const {
    Links members;
    for (const auto& link : links_) {
      if (is_in_use(link.name) || aggregates_.contains(link.name)) continue;
      if (selector && satisfies(link, *selector)) members.push_back(&link);
    }
    return members;
  }

  /// Adopts the aggregate that the members are all in, or names a new one if none is in any.
  std::optional<ResolvedNic> form_bond(const Links& members, const Request& request) {
    if (members.empty()) {
      findings_.add(codes::RESOLVE_AGGREGATE_NO_MEMBERS, request.path,
                    "aggregate matched no member NICs on this machine");
      return std::nullopt;
    }

    std::set<std::string> names, existing;
    bool any_standalone = false;
    for (const NicFact* member : members) {
      // The set counts a link once even if its MAC is named twice.
      names.insert(member->name);
      if (member->aggregated_into) existing.insert(*member->aggregated_into);
      any_standalone |= !member->aggregated_into;
    }

    if (existing.empty()) return describe_bond(new_aggregate_name(), {names.begin(), names.end()});
    // If net0 and net1 are both in aggr0, aggr0 is adopted. If net1 is standalone or in aggr1, the
    // states disagree and nothing is formed.
    if (existing.size() == 1 && !any_standalone) {
      return describe_bond(*existing.begin(), aggregates_.at(*existing.begin()));
    }
    findings_.add(codes::RESOLVE_AGGREGATE_MEMBER_CONFLICT, request.path,
                  "members are in an inconsistent aggregation state ({}); bond members must all be "
                  "standalone or all in one aggregate",
                  join(existing, ", "));
    return std::nullopt;
  }

  // Needs at least one member, and each must be a name in links_, because the lookups are
  // dereferenced unchecked. Both callers meet this: their names were taken from links_.
  ResolvedNic describe_bond(const std::string& name, std::vector<std::string> members) const {
    std::ranges::sort(members);

    uint64_t speed = 0;
    for (const auto& member : members) {
      const NicFact* link = find_by_name(member);
      // Only links known to be up count towards the speed: one of 10000 Mbps that is up and one
      // that is down give 10000, not 20000.
      if (link->link_up == true) speed = saturating_add(speed, link->speed_mbps.value_or(0));
    }

    // An adopted aggregate keeps its own MAC if the facts have one; otherwise the first member by
    // name lends its MAC.
    const NicFact* own = find_by_name(name);
    auto mac = own && own->mac ? own->mac : find_by_name(members.front())->mac;
    return {name, mac, speed, Provenance::Aggregate, members};
  }

  std::string new_aggregate_name() {
    while (true) {
      // The counter keeps running between calls, so two new bonds get different names, and names
      // found on the machine are skipped: with aggr0 present, the first new bond is aggr1.
      std::string name = fmt::format("aggr{}", next_aggregate_++);
      if (!aggregates_.contains(name) && !find_by_name(name)) return name;
    }
  }

  const NicFact* find_by_name(std::string_view name) const {
    auto link = std::ranges::find(links_, name, &NicFact::name);
    return link == links_.end() ? nullptr : &*link;
  }

  /// An aggregate shares its MAC with its first member; `preferred` says which of them is meant.
  /// A malformed MAC is validation's to report.
  template <class Preferred>
  const NicFact* find_by_mac(std::string_view text, const Request& request, Preferred preferred) {
    auto mac = normalize_mac(text);
    if (!mac) return nullptr;

    auto holders = std::ranges::equal_range(links_, mac, {}, &NicFact::mac);
    if (holders.empty()) {
      findings_.add(codes::RESOLVE_NIC_MISSING_MAC, request.path,
                    "no NIC with MAC {} on this machine", *mac);
      return nullptr;
    }
    auto choice = std::ranges::find_if(holders, preferred);
    // With no preferred holder the first is still returned, which lets bind_mac report an enslaved
    // link as such and not as a missing MAC.
    return choice == holders.end() ? &*holders.begin() : &*choice;
  }

  bool is_in_use(const std::string& link) const {
    // A network on any VLAN is enough to keep a link out of a bond.
    return bond_members_.contains(link) || carried_.contains(link);
  }

  std::optional<std::string_view> carried_on(const std::string& link,
                                             std::optional<uint16_t> vlan) const {
    // The empty VLAN is a key of its own, so one link can carry an untagged network beside one on
    // VLAN 10.
    auto networks = carried_.find(link);
    if (networks == carried_.end() || !networks->second.contains(vlan)) return std::nullopt;
    return networks->second.at(vlan);
  }

  void carry(const std::string& link, const Request& request) {
    carried_[link][request.vlan] = request.network;
  }

  bool check_vlan_is_free(const std::string& link, const Request& request) {
    auto other = carried_on(link, request.vlan);
    if (!other) return true;

    findings_.add(
        codes::RESOLVE_NIC_ALREADY_BOUND, request.path,
        "{} already carries network {} {}; two networks can share a link only on distinct VLANs",
        link, quote(*other), request.vlan ? fmt::format("on VLAN {}", *request.vlan) : "untagged");
    return false;
  }

  const std::vector<NicFact> links_;
  Findings& findings_;

  /// The aggregates that the machine already has, with their members.
  std::map<std::string, std::vector<std::string>> aggregates_;

  /// By link and VLAN, the network bound there.
  std::map<std::string, std::map<std::optional<uint16_t>, std::string_view>> carried_;

  std::set<std::string> bond_members_;
  std::vector<std::pair<AggregateSpec, ResolvedNic>> bonds_;
  unsigned next_aggregate_ = 0;
};

}  // namespace

std::map<std::string, ResolvedNic> resolve_nics(const NodeSection& node, size_t index,
                                                const Facts& facts,
                                                const DatacenterDefinition& datacenter,
                                                Findings& findings) {
  NicResolver resolver(facts, findings);
  std::map<std::string, ResolvedNic> nics;
  for (const auto& [name, binding] : node.nics) {
    const Network* network = datacenter.network(name);
    // A binding to a network that the datacenter does not declare is handled as untagged.
    Request request{name, network ? network->vlan : std::nullopt,
                    nodes_path() / index / "nics" / name};
    if (auto nic = resolver.bind(binding, request)) nics.emplace(name, std::move(*nic));
  }
  return nics;
}

}  // namespace corvel::config
