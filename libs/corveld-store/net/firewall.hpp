// A VPC firewall rule: who it lets through or stops, in which direction, for which protocol, and
// the patch a tenant may apply to it. Rows written before target lists existed carry one legacy
// block per side instead (`source_cidr`, `destination_cidr`), and every reader here honours them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/one_of.hpp"
#include "corveld-store/base/instance_values.hpp"

namespace corvel::store {

/// One party on a side of a rule, in the words of the older rule language ("FROM any TO tag
/// role=www"). `AllInstances`, `Instance` and `Tag` name instances; on the side a rule attaches
/// to, `Ip` and `Subnet` name the instances whose address is in the block. `Any` names no
/// instance at all.
struct FirewallTarget {
  struct Any {};
  struct AllInstances {};
  struct Ip {
    IpAddr address;
    CORVEL_DESCRIBED;
  };
  struct Subnet {
    Cidr cidr;
    CORVEL_DESCRIBED;
  };
  struct Instance {
    Uuid instance_id;
    CORVEL_DESCRIBED;
  };
  struct Tag {
    std::string key;
    /// Absent names the key alone, which differs from an empty value.
    std::optional<std::string> value;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(FirewallTarget, Any, AllInstances, Ip, Subnet, Instance, Tag);

  /// The same target with a subnet's host bits cleared; every other kind is returned as it is.
  FirewallTarget canonical() const;

  /// The block a `Subnet` names, or an `Ip`'s host block (/32 or /128); none for the rest.
  std::optional<Cidr> network() const;

  /// "any", "all instances", "ip 192.0.2.7", "subnet 10.0.0.0/24", "instance <uuid>",
  /// "tag role" or "tag role=www": one line, keys and values as stored.
  std::string to_string() const;
};

/// Whether `targets` holds one equal to `target`: same kind and the same members exactly, so an
/// IPv4 address never equals its IPv6-mapped form and a tag without a value never equals one
/// with an empty value.
bool contains_target(std::span<const FirewallTarget> targets, const FirewallTarget& target);

/// The legacy single block of a side as targets: none, or the one `Subnet` of that block as it
/// stands.
std::vector<FirewallTarget> targets_of_block(const std::optional<Cidr>& block);

/// The legacy block that a list stands for: the network of its one target, when it has exactly
/// one and that is an `Ip` or a `Subnet`.
std::optional<Cidr> sole_block(std::span<const FirewallTarget> targets);

enum class FirewallDirection { Inbound, Outbound };
CORVEL_DESCRIBED_ENUM(FirewallDirection);

enum class FirewallAction { Allow, Deny };
CORVEL_DESCRIBED_ENUM(FirewallAction);

enum class FirewallProtocol { Any, Tcp, Udp, Icmp4, Icmp6 };
CORVEL_DESCRIBED_ENUM(FirewallProtocol);

/// An inclusive range of ports.
struct FirewallPortRange {
  uint16_t low = 0;
  uint16_t high = 0;
  CORVEL_DESCRIBED;
};

struct FirewallIcmpFilter {
  uint8_t type = 0;
  uint8_t code = 0;
  CORVEL_DESCRIBED;
};

inline constexpr uint16_t MAX_FIREWALL_PRIORITY = 1000;
inline constexpr size_t MAX_FIREWALL_SIDE_TARGETS = 24;

struct FirewallRule {
  Uuid id;
  Uuid tenant_id;
  Uuid project_id;
  Uuid vpc_id;
  std::string name;
  std::string description;
  uint16_t priority = 0;
  FirewallDirection direction = FirewallDirection::Inbound;
  FirewallAction action = FirewallAction::Allow;
  FirewallProtocol protocol = FirewallProtocol::Any;
  bool enabled = true;
  std::vector<FirewallTarget> sources;
  std::vector<FirewallTarget> destinations;
  std::optional<Cidr> source_cidr;
  std::optional<Cidr> destination_cidr;
  std::optional<FirewallPortRange> source_ports;
  std::optional<FirewallPortRange> destination_ports;
  std::optional<FirewallIcmpFilter> icmp_type_code;
  Time created_at;
  InstanceProvenance provenance = InstanceProvenance::Tenant;

  /// The side the rule applies to: the destinations of an inbound rule, the sources of an
  /// outbound one. The remote side is the other. Each reads its list with its legacy block
  /// through `effective_targets`, so none of these is ever empty.
  std::vector<FirewallTarget> attach_side() const;
  std::vector<FirewallTarget> remote_side() const;
  std::vector<FirewallTarget> effective_sources() const;
  std::vector<FirewallTarget> effective_destinations() const;

  CORVEL_DESCRIBED;
};

struct NewFirewallRule {
  std::string name;
  std::optional<std::string> description;
  uint16_t priority = 0;
  FirewallDirection direction = FirewallDirection::Inbound;
  FirewallAction action = FirewallAction::Allow;
  FirewallProtocol protocol = FirewallProtocol::Any;
  bool enabled = true;
  std::vector<FirewallTarget> sources;
  std::vector<FirewallTarget> destinations;
  std::optional<Cidr> source_cidr;
  std::optional<Cidr> destination_cidr;
  std::optional<FirewallPortRange> source_ports;
  std::optional<FirewallPortRange> destination_ports;
  std::optional<FirewallIcmpFilter> icmp_type_code;
  CORVEL_DESCRIBED;
};

/// A tenant's change to a stored rule. An absent (or null) plain member keeps the stored value;
/// the `Tristate` members tell keeping (absent) from clearing (null).
struct FirewallRuleUpdate {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<uint16_t> priority;
  std::optional<FirewallDirection> direction;
  std::optional<FirewallAction> action;
  std::optional<FirewallProtocol> protocol;
  std::optional<bool> enabled;
  std::optional<std::vector<FirewallTarget>> sources;
  std::optional<std::vector<FirewallTarget>> destinations;
  record::Tristate<Cidr> source_cidr;
  record::Tristate<Cidr> destination_cidr;
  record::Tristate<FirewallPortRange> source_ports;
  record::Tristate<FirewallPortRange> destination_ports;
  record::Tristate<FirewallIcmpFilter> icmp_type_code;

  /// The stored rule with this update applied; it checks nothing. A new target list also
  /// rewrites its side's legacy block (the block of a sole `Subnet`, or the host block of a sole
  /// `Ip`), and a legacy block given without a list is canonicalised and becomes the side's one
  /// `Subnet` target, or, when null, empties the side.
  FirewallRule apply_to(const FirewallRule& stored) const;

  CORVEL_DESCRIBED;
};

/// What a side stands for: a non-empty list as it is, except that on the attach side a lone
/// `AllInstances` beside a legacy block is that block; an empty list is its legacy block, or,
/// failing that, `AllInstances` on the attach side and `Any` on the remote side.
std::vector<FirewallTarget> effective_targets(std::span<const FirewallTarget> targets,
                                              const std::optional<Cidr>& legacy_block,
                                              bool attach_side);

}  // namespace corvel::store
