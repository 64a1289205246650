// The parts of the site boot policy that a setup answers document decides: the admin pool of
// automatically enrolled nodes, the roster of declared nodes with their admin link, extra bonds
// and NIC tags, and the MAC allowlist; and the rules that lay them over the stored policy and
// over a node's recorded networking. Everything here is pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-config-core/answers/answers.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/value.hpp"
#include "corveld-store/compute/boot_policy.hpp"
#include "corveld-store/compute/platform_image.hpp"
#include "corveld-store/net/boot_networking.hpp"

namespace corvel::store {

struct BootPolicyProjection {
  /// The dnsedge admin address first, then the answers' resolvers, each once.
  std::vector<Ipv4Addr> resolvers;
  /// Every admin-link member of every declared node, each once, in node then member order.
  std::vector<std::string> allowlist_macs;
  std::vector<DeclaredBootNode> declared_nodes;
  /// Nodes whose admin link is a bond chosen by a selector, resolved only at plan time.
  std::vector<std::string> deferred_nodes;
  /// "node:network" of each other link chosen by a selector.
  std::vector<std::string> deferred_links;
  std::optional<std::string> dns_domain;
  Ipv4Addr provision_start_ipv4;
  Ipv4Addr provision_end_ipv4;
  std::optional<Ipv4Addr> gateway;
  /// As written: host bits are kept.
  Cidr ipv4_block;
  CORVEL_DESCRIBED;
};

/// None when the answers declare no admin provision range. A node that declares
/// `excluded_server_uuid` takes no part.
Result<std::optional<BootPolicyProjection>> boot_policy_projection(
    const config::Answers& answers, const Uuid& excluded_server_uuid,
    std::optional<std::string_view> dnsedge_admin_address);

/// "active", "passive" or "off"; a mode this build does not know is refused.
Result<std::string> lacp_wire_mode(config::LacpMode mode);

/// An inclusive range of dotted quads, lower first; `label` names it in refusals.
Result<std::pair<Ipv4Addr, Ipv4Addr>> parse_ipv4_range(const config::Range& range,
                                                       std::string_view label);

/// Trimmed, lower case, and "-" as ":"; nothing is checked.
std::string canonicalize_answers_mac(std::string_view mac);

/// The image that setup resolved for `booter.pi` must carry a loader tarball.
Result<> require_boot_tarball(const config::PiSelection& selection, const ResolvedPi& image);

/// A node's label in refusals: its `id`, else "nodes[i]".
std::string node_label(const config::NodeSection& node, size_t position);

/// Reads a UUID in any of its standard text forms, naming the first fault as the reader of the
/// answers does: "invalid character: found `g` at 0" and the like.
Result<Uuid> read_answers_uuid(std::string_view text);

/// The stored policy with the projection's pool, allowlist and roster laid over it, and the image
/// to stage appended and made the enrolment image.
BootPolicy desired_boot_policy(BootPolicy current,
                               const std::optional<BootPolicyProjection>& projection,
                               const std::optional<PiStageRequest>& stage);

/// The admin addresses that an answers document gives its nodes; nothing when it does not read.
std::vector<Ipv4Addr> declared_admin_addresses(const record::Value& answers);

/// The networking a declared node's boot record should carry, when it differs from `current`.
/// Addressing is never declared and stays as recorded.
Result<std::optional<NetworkingSpec>> declared_networking_drift(const DeclaredBootNode& node,
                                                                const NetworkingSpec& current);

}  // namespace corvel::store
