/*
 * Works out which NIC or aggregation carries the admin network, which links carry the other
 * networks, and whether their ports can take the frames those networks need. A MAC named in the
 * request comes first, then the plan, and the machine's own addresses and link states are used
 * only when the admin network is private to the host. A NIC that the plan puts in an aggregation
 * is replaced by the whole aggregation. In the same private case the other networks become tagged
 * links, whose ports are then checked for their MTU.
 */
#include "corvel-setupd/service/network/admin_nic.hpp"

#include <algorithm>
#include <charconv>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-core/answers/values.hpp"

namespace corvel::setupd::admin_nic {
namespace {

constexpr std::string_view ADMIN = "admin";

// The pointer leads into the plan, so it is valid only while the plan lives unchanged.
const config::NetworkPlan* admin_network(const config::Plan& plan) {
  const auto found = plan.networks.find(std::string(ADMIN));
  return found == plan.networks.end() ? nullptr : &found->second;
}

bool has_address(const config::NicFact& nic) {
  return std::ranges::any_of(nic.ip4addrs, [](const std::string& address) {
    return !address.empty() && address != "0.0.0.0";
  });
}

bool has_link(const config::NicFact& nic) {
  // The comparison with true makes an unreported link state count as no link.
  return nic.link_up == true && !nic.aggregated_into;
}

std::vector<std::string> macs_where(const config::Facts& facts,
                                    bool (*test)(const config::NicFact&)) {
  std::vector<std::string> macs;
  // NICs without a MAC are left out, so the counts in reached_on cover only NICs that can be named
  // by one.
  for (const auto& nic : facts.nics)
    if (nic.mac && test(nic)) macs.push_back(*nic.mac);
  return macs;
}

/// The NIC the machine is reached on, when the admin network lives only inside this host.
Result<NicLink> reached_on(const config::Plan& plan, const config::Facts& facts) {
  // Addresses decide before link state. Two NICs with addresses are refused even if only one has
  // link, and link is looked at only when no NIC has an address.
  const auto addressed = macs_where(facts, has_address);
  if (addressed.size() == 1) return nic_or_its_bond(addressed.front(), plan, facts);
  if (addressed.size() > 1)
    return fail("{} NICs have addresses ({}); name the one this machine is reached on",
                addressed.size(), join(addressed, ", "));
  const auto linked = macs_where(facts, has_link);
  if (linked.size() == 1) return nic_or_its_bond(linked.front(), plan, facts);
  return fail("no NIC has an address to reach this machine on, and {} have link; name the NIC",
              linked.size());
}

}  // namespace

Result<std::optional<std::string>> requested_mac(const std::optional<std::string>& requested) {
  // A blank string counts as no request, while text that is no MAC is an error.
  if (!requested || trim(*requested).empty()) return std::nullopt;
  auto mac = config::normalize_mac(*requested);
  if (!mac) return fail("{} is not a MAC address", quote(*requested));
  return mac;
}

Result<NicLink> admin_link(const std::optional<std::string>& requested, const config::Plan& plan,
                           const config::Facts& facts) {
  // A requested MAC skips every check of the admin network below, including the refusal of a VLAN.
  if (const auto mac = TRY(requested_mac(requested))) return nic_or_its_bond(*mac, plan, facts);
  if (const auto* network = admin_network(plan)) {
    // Has to come before the VLAN check, so that a private admin network with a tag is not refused
    // for it.
    if (network->host_private) return reached_on(plan, facts);
    if (network->vlan)
      return fail(
          "the admin network is tagged VLAN {}, and this installer cannot yet configure a tagged "
          "admin link",
          *network->vlan);
  }
  if (plan.node) {
    const auto binding = plan.node->nics.find(std::string(ADMIN));
    if (binding != plan.node->nics.end()) {
      // Members go first: an aggregation must be returned with all its ports, even if the binding
      // also has a MAC.
      if (!binding->second.members.empty()) return NicLink(TRY(aggregate(binding->second, facts)));
      if (binding->second.mac) return NicLink(Mac{*binding->second.mac});
    }
  }
  return fail(
      "the plan binds no NIC with a MAC address to the admin network; bind one in the answers or "
      "name it in the request");
}

Result<NicLink> nic_or_its_bond(std::string_view mac, const config::Plan& plan,
                                const config::Facts& facts) {
  const auto nic = std::ranges::find_if(facts.nics, [&](const config::NicFact& nic) {
    return nic.mac && equals_ignoring_ascii_case(*nic.mac, mac);
  });
  // Plan bindings list members by link name, so the MAC is first turned into a name through the
  // facts. If net0 has the MAC and a binding lists net0 and net1, the result is the aggregation of
  // both. A MAC that the facts do not know, or a plan without a node, gives the MAC back
  // unchanged.
  if (nic != facts.nics.end() && plan.node) {
    for (const auto& [network, binding] : plan.node->nics) {
      if (std::ranges::find(binding.members, nic->name) != binding.members.end())
        return NicLink(TRY(aggregate(binding, facts)));
    }
  }
  return NicLink(Mac{std::string(mac)});
}

Result<Aggregation> aggregate(const config::ResolvedNic& binding, const config::Facts& facts) {
  Aggregation aggregation{.name = binding.link};
  for (const auto& member : binding.members) {
    const auto nic = std::ranges::find(facts.nics, member, &config::NicFact::name);
    // One member without a known MAC fails the whole aggregation, since leaving it out would
    // quietly build a smaller one.
    if (nic == facts.nics.end() || !nic->mac)
      return fail("aggregate {} member {} has no MAC address in this machine's facts", binding.link,
                  member);
    aggregation.member_macs.push_back(*nic->mac);
  }
  // A binding that gives no LACP mode is treated as active.
  switch (binding.lacp.value_or(config::LacpMode::Active)) {
    case config::LacpMode::Active:
      aggregation.lacp = "active";
      break;
    case config::LacpMode::Passive:
      aggregation.lacp = "passive";
      break;
    case config::LacpMode::Off:
      aggregation.lacp = "off";
      break;
    case config::LacpMode::Unknown:
      return fail("aggregate {} has an LACP mode this installer does not know", binding.link);
  }
  return aggregation;
}

Result<std::vector<NicTag>> tagged_links(const config::Plan& plan, const config::Facts& facts) {
  const auto* admin = admin_network(plan);
  std::vector<NicTag> tags;
  // An empty list is a normal result: only a plan with a node and a host-private admin network has
  // tagged links.
  if (!admin || !admin->host_private || !plan.node) return tags;
  for (const auto& [network, binding] : plan.node->nics) {
    if (network == ADMIN) continue;
    // The empty MAC is a placeholder; both branches that go on replace it.
    NicTag tag{.tag = network, .nic = Mac{}};
    if (!binding.members.empty()) {
      tag.nic = TRY(aggregate(binding, facts));
      // These are the physical ports, since the MTU check asks about each port and not about the
      // aggregation.
      tag.ports = binding.members;
    } else if (binding.mac) {
      tag.nic = Mac{*binding.mac};
      tag.ports = {binding.link};
    } else {
      return fail("the plan binds network {} to a NIC with no MAC address", network);
    }
    // A binding whose network is not in the plan keeps an unset MTU, and the later check then
    // skips it.
    if (const auto planned = plan.networks.find(network); planned != plan.networks.end())
      tag.mtu = planned->second.mtu;
    tags.push_back(std::move(tag));
  }
  return tags;
}

std::optional<uint32_t> max_mtu(std::string_view possible) {
  std::optional<uint32_t> largest;
  for (std::string_view piece : split(trim(possible), ",")) {
    // Only the upper end of a range matters: "1500-9000" becomes "9000", and "1500-9000,9216" as a
    // whole gives 9216.
    if (const size_t dash = piece.rfind('-'); dash != std::string_view::npos)
      piece = piece.substr(dash + 1);
    piece = trim(piece);
    // std::from_chars does not accept a leading plus sign.
    if (piece.starts_with('+')) piece.remove_prefix(1);
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // A piece counts only if it is a number to its last character and fits 32 bits. Others are
    // skipped, and if none is left the result is empty instead of 0.
    if (piece.empty() || error != std::errc() || end != piece.data() + piece.size()) continue;
    largest = std::max(largest.value_or(0), value);
  }
  return largest;
}

void MtuCheck::note(std::string_view port, std::string_view network, uint32_t needed,
                    std::optional<uint32_t> carried) {
  if (carried) {
    // A port that carries exactly the needed size passes.
    if (*carried < needed)
      too_small.push_back(
          fmt::format("port {} carries frames of at most {} bytes, and network {} needs {}", port,
                      *carried, network, needed));
  } else if (needed > 1500) {
    // A silent port is noted only above 1500, the usual Ethernet MTU. A need of 9000 is recorded
    // as unreported, a need of 1500 is not.
    unreported.push_back(
        fmt::format("port {} did not report the largest frame it carries, and network {} needs {}",
                    port, network, needed));
  }
}

Result<> check_port_mtus(const std::vector<NicTag>& tags, const LargestFrame& largest_frame) {
  MtuCheck check;
  // All ports are gone through before anything is refused, so the message can list each problem of
  // its kind at once.
  for (const auto& tag : tags) {
    if (!tag.mtu) continue;
    for (const auto& port : tag.ports) check.note(port, tag.tag, *tag.mtu, largest_frame(port));
  }
  if (!check.too_small.empty())
    return fail("{}; the host would restart with no network", join(check.too_small, "; "));
  // Reached only when no port is known to be too small. An unknown limit is refused too, but
  // worded as a possibility.
  if (!check.unreported.empty())
    return fail("{}; the host could restart with no network", join(check.unreported, "; "));
  return {};
}

}  // namespace corvel::setupd::admin_nic
