// Which NIC or aggregation carries the admin network, which carry the other networks when the admin
// network lives only inside this host, and whether their ports carry the frames those networks
// need. Decided from the plan and the facts alone.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-config-core/plan/plan.hpp"

namespace corvel::setupd::admin_nic {

struct Aggregation {
  std::string name;
  std::vector<std::string> member_macs;
  /// "active", "passive" or "off".
  std::string lacp;
  bool operator==(const Aggregation&) const = default;
};

/// One NIC by its MAC, as found: MAC texts are not normalised here.
struct Mac {
  std::string mac;
  bool operator==(const Mac&) const = default;
};

using NicLink = std::variant<Mac, Aggregation>;

struct NicTag {
  /// The network's name, which is also the tag's.
  std::string tag;
  /// The aggregation's member links, or the one NIC's link.
  std::vector<std::string> ports;
  NicLink nic;
  std::optional<uint32_t> mtu;
  bool operator==(const NicTag&) const = default;
};

/// The normal form of the MAC a client named ("{} is not a MAC address" when it is none); a text
/// of only white space names none.
Result<std::optional<std::string>> requested_mac(const std::optional<std::string>& requested);

/// A requested MAC is read as `requested_mac` reads it, and given in its normal form.
Result<NicLink> admin_link(const std::optional<std::string>& requested, const config::Plan& plan,
                           const config::Facts& facts);

/// The aggregation that holds the NIC of this MAC, or the MAC itself.
Result<NicLink> nic_or_its_bond(std::string_view mac, const config::Plan& plan,
                                const config::Facts& facts);

Result<Aggregation> aggregate(const config::ResolvedNic& binding, const config::Facts& facts);

/// Empty unless the admin network is host-private; otherwise one tag per other bound network, in
/// the order of their names.
Result<std::vector<NicTag>> tagged_links(const config::Plan& plan, const config::Facts& facts);

/// The largest MTU in a port's list of possible ones ("1500-9000", "1500,9000").
std::optional<uint32_t> max_mtu(std::string_view possible);

struct MtuCheck {
  std::vector<std::string> too_small;
  std::vector<std::string> unreported;

  void note(std::string_view port, std::string_view network, uint32_t needed,
            std::optional<uint32_t> carried);
};

/// The largest frame a port carries, as the host reports it; none when it says nothing.
using LargestFrame = std::function<std::optional<uint32_t>(std::string_view port)>;

/// Refuses to restart when a port of a network with an MTU is too small for it, or, for an MTU
/// above 1500, does not say how large its frames may be. Tags without an MTU are not looked at.
Result<> check_port_mtus(const std::vector<NicTag>& tags, const LargestFrame& largest_frame);

}  // namespace corvel::setupd::admin_nic
