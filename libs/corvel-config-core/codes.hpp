// Every kind of finding. Programs match on these, so a published code keeps its meaning.
#pragma once

#include "corvel-config-core/finding.hpp"

namespace corvel::config::codes {

// The severity is part of the constant and is chosen by which of the three helpers makes it. Pass
// a string literal: a view does not own its text, and these constants last as long as the program.
constexpr Code error(std::string_view name) {
  return {name, Severity::Error};
}
constexpr Code warning(std::string_view name) {
  return {name, Severity::Warning};
}
constexpr Code info(std::string_view name) {
  return {name, Severity::Info};
}

// A constant's name is its text in upper case, with underscores for the slash and the hyphens.
// Keep the two in step, so that a search for either one leads to the other.
inline constexpr Code ANSWERS_UNKNOWN_FIELD = warning("answers/unknown-field");
inline constexpr Code VERSION_MISSING = warning("version/missing");
inline constexpr Code VERSION_UNRECOGNIZED = warning("version/unrecognized");
inline constexpr Code MODE_AMBIGUOUS_DATACENTER_FORM = error("mode/ambiguous-datacenter-form");
inline constexpr Code MODE_EMPTY_DATACENTER = error("mode/empty-datacenter");
inline constexpr Code MODE_STANDALONE_NODE_COUNT = error("mode/standalone-node-count");
inline constexpr Code INSTALLER_ALREADY_INSTALLED = error("installer/already-installed");
inline constexpr Code INSTALLER_NO_DISKS = error("installer/no-disks");
inline constexpr Code INSTALLER_SSO_ISSUER_UNNAMED = error("installer/sso-issuer-unnamed");
inline constexpr Code INSTALLER_SYSTEM_POOL_UNBUILDABLE =
    error("installer/system-pool-unbuildable");
// This code and the next are `info`: they tell of a state of the document without calling it
// wrong.
inline constexpr Code JOIN_BATCH_PRE_DECLARATION = info("join/batch-pre-declaration");
inline constexpr Code DRAFT_MISSING_FIELD = info("draft/missing-field");
// A warning, in keeping with enums such as `PoolLayout`, which has a catch-all member for a text
// that it does not know.
inline constexpr Code ENUM_UNKNOWN_VALUE = warning("enum/unknown-value");

inline constexpr Code DATACENTER_NTP_INVALID = error("datacenter/ntp-invalid");
// A resolver has two codes, so a program that matches `invalid` does not catch `unusable` as well.
inline constexpr Code DATACENTER_RESOLVER_INVALID = error("datacenter/resolver-invalid");
inline constexpr Code DATACENTER_RESOLVER_UNUSABLE = error("datacenter/resolver-unusable");

// Host bits are those after the prefix. A /24 leaves eight of them: a network whose last octet is
// 5 has some set, one whose last octet is 0 has none. This is a warning, whereas a CIDR that is
// invalid is an error.
inline constexpr Code NETWORK_CIDR_HOST_BITS = warning("network/cidr-host-bits");
inline constexpr Code NETWORK_CIDR_INVALID = error("network/cidr-invalid");
inline constexpr Code NETWORK_GATEWAY_INSIDE_RANGE = error("network/gateway-inside-range");
inline constexpr Code NETWORK_GATEWAY_INVALID = error("network/gateway-invalid");
// Distinct from the outside-cidr code below. In an IPv4 /24 the addresses that end in 0 and 255
// lie inside the CIDR, yet they stand for the network and the broadcast rather than for a host.
inline constexpr Code NETWORK_GATEWAY_NOT_HOST = error("network/gateway-not-host");
inline constexpr Code NETWORK_GATEWAY_OUTSIDE_CIDR = error("network/gateway-outside-cidr");
inline constexpr Code NETWORK_HOST_PRIVATE_CONFLICT = error("network/host-private-conflict");
inline constexpr Code NETWORK_HOST_PRIVATE_CIDR_MISSING =
    error("network/host-private-cidr-missing");
inline constexpr Code NETWORK_HOST_PRIVATE_NOT_ADMIN = error("network/host-private-not-admin");
inline constexpr Code NETWORK_INFRA_RANGE_TOO_SMALL = error("network/infra-range-too-small");
inline constexpr Code NETWORK_OVERLAP = error("network/overlap");
inline constexpr Code NETWORK_RANGE_INVALID = error("network/range-invalid");
inline constexpr Code NETWORK_RANGE_NOT_HOST = error("network/range-not-host");
inline constexpr Code NETWORK_RANGE_OUTSIDE_CIDR = error("network/range-outside-cidr");
inline constexpr Code NETWORK_RANGE_OVERLAP = error("network/range-overlap");
inline constexpr Code NETWORK_RANGE_REVERSED = error("network/range-reversed");
// Only a warning, while a gateway or a VIP inside a range is an error.
inline constexpr Code NETWORK_RESERVED_INSIDE_RANGE = warning("network/reserved-inside-range");
inline constexpr Code NETWORK_RESERVED_INVALID = error("network/reserved-invalid");
inline constexpr Code NETWORK_RESERVED_OUTSIDE_CIDR = error("network/reserved-outside-cidr");
inline constexpr Code NETWORK_VIP_INSIDE_RANGE = error("network/vip-inside-range");
// The MTU has three grades: zero and out of range are errors, and a value that is merely unusual
// is a warning. Programs that stop on errors alone therefore let the third one through.
inline constexpr Code NETWORK_MTU_ZERO = error("network/mtu-zero");
inline constexpr Code NETWORK_MTU_OUT_OF_RANGE = error("network/mtu-out-of-range");
inline constexpr Code NETWORK_MTU_UNUSUAL = warning("network/mtu-unusual");
// A VLAN ID has 12 bits in 802.1Q, so it runs from 0 to 4095. Zero marks a frame that belongs to
// no VLAN and 4095 is reserved, which leaves 1 to 4094 for use. Zero has a code of its own, next.
inline constexpr Code NETWORK_VLAN_OUT_OF_RANGE = error("network/vlan-out-of-range");
inline constexpr Code NETWORK_VLAN_ZERO = error("network/vlan-zero");
inline constexpr Code RENDEZVOUS_VIP_INVALID = error("rendezvous/vip-invalid");
inline constexpr Code RENDEZVOUS_VIP_IS_GATEWAY = error("rendezvous/vip-is-gateway");
inline constexpr Code RENDEZVOUS_VIP_NOT_HOST = error("rendezvous/vip-not-host");
// The one warning among the VIP codes of this group; the three before it are errors.
inline constexpr Code RENDEZVOUS_VIP_OUTSIDE_ADMIN = warning("rendezvous/vip-outside-admin");

inline constexpr Code LAN_INVALID = error("lan/invalid");
// The same demand for a single node exists for the console, two codes further on. They are
// separate codes, so a program that handles one must name the other too.
inline constexpr Code LAN_REQUIRES_SINGLE_NODE = error("lan/requires-single-node");
inline constexpr Code CONSOLE_NAME_INVALID = error("console/name-invalid");
inline constexpr Code CONSOLE_REQUIRES_SINGLE_NODE = error("console/requires-single-node");

inline constexpr Code NODE_ADDRESS_CONFLICT = error("node/address-conflict");
inline constexpr Code NODE_ADDRESS_DUPLICATE = error("node/address-duplicate");
inline constexpr Code NODE_ADDRESS_HOST_PRIVATE = error("node/address-host-private");
// The only code of the node group that is `info`; the others are errors.
inline constexpr Code NODE_ADDRESS_IN_CN_RANGE = info("node/address-in-cn-range");
inline constexpr Code NODE_ADDRESS_INVALID = error("node/address-invalid");
inline constexpr Code NODE_ADDRESS_NETWORK_UNKNOWN = error("node/address-network-unknown");
inline constexpr Code NODE_ADDRESS_OUTSIDE_NETWORK = error("node/address-outside-network");
inline constexpr Code NODE_AGGREGATE_UNDERSPECIFIED = error("node/aggregate-underspecified");
inline constexpr Code NODE_DUPLICATE_ID = error("node/duplicate-id");
// MACs are compared in the form that `normalize_mac` gives, so one written with colons and one
// with hyphens can be the same MAC.
inline constexpr Code NODE_DUPLICATE_MATCH_MAC = error("node/duplicate-match-mac");
inline constexpr Code NODE_DUPLICATE_MATCH_UUID = error("node/duplicate-match-uuid");
inline constexpr Code NODE_HOSTNAME_INVALID = error("node/hostname-invalid");
inline constexpr Code NODE_MAC_INVALID = error("node/mac-invalid");
inline constexpr Code NODE_NIC_NETWORK_UNKNOWN = error("node/nic-network-unknown");
// Concerns a `Bound` with neither `gte` nor `lte`. `Bound::admits` returns true for any value
// then, so such a bound would narrow nothing while looking like a limit.
inline constexpr Code NODE_SELECTOR_EMPTY_BOUND = error("node/selector-empty-bound");
inline constexpr Code NODE_UUID_INVALID = error("node/uuid-invalid");

inline constexpr Code DNS_ACME_DIRECTORY_UNKNOWN = error("dns/acme-directory-unknown");
inline constexpr Code DNS_DOMAIN_INVALID = error("dns/domain-invalid");
inline constexpr Code DNS_EXTERNAL_NIC_UNBOUND = error("dns/external-nic-unbound");
// The only warning of the DNS group; having no external network at all is the error
// `dns/no-external-network`.
inline constexpr Code DNS_EXTERNAL_NETWORK_CHOSEN = warning("dns/external-network-chosen");
inline constexpr Code DNS_INFRA_RANGE_EXHAUSTED = error("dns/infra-range-exhausted");
inline constexpr Code DNS_NAMESERVER_INVALID = error("dns/nameserver-invalid");
inline constexpr Code DNS_NO_EXTERNAL_NETWORK = error("dns/no-external-network");
inline constexpr Code DNS_PROVIDER_KIND_UNKNOWN = error("dns/provider-kind-unknown");
inline constexpr Code DNS_PROVIDER_ZONE_MISMATCH = error("dns/provider-zone-mismatch");

// Falling below the policy is a warning, while zero seats, or seats at odds with the tolerance,
// are errors.
inline constexpr Code CONTROL_PLANE_SEATS_BELOW_POLICY =
    warning("control-plane/seats-below-policy");
inline constexpr Code CONTROL_PLANE_SEATS_TOLERANCE_CONFLICT =
    error("control-plane/seats-tolerance-conflict");
inline constexpr Code CONTROL_PLANE_SEATS_ZERO = error("control-plane/seats-zero");
// The two spread codes here recur under `dorva/` and `booter/`, as warnings there too. Changing
// the severity of one alone would make the three areas disagree.
inline constexpr Code CONTROL_PLANE_SPREAD_BELOW_POLICY =
    warning("control-plane/spread-below-policy");
inline constexpr Code CONTROL_PLANE_SPREAD_UNKNOWN_ACROSS =
    warning("control-plane/spread-unknown-across");

inline constexpr Code DORVA_CLUSTER_NAME_MISSING = error("dorva/cluster-name-missing");
inline constexpr Code DORVA_CLUSTER_NAME_INVALID = error("dorva/cluster-name-invalid");
// Having no node at all to choose is an error, but having fewer than the policy asks for, next, is
// a warning.
inline constexpr Code DORVA_NO_ELIGIBLE_NODE = error("dorva/no-eligible-node");
inline constexpr Code DORVA_NODES_BELOW_POLICY = warning("dorva/nodes-below-policy");
inline constexpr Code DORVA_SPREAD_BELOW_POLICY = warning("dorva/spread-below-policy");
inline constexpr Code DORVA_SPREAD_UNKNOWN_ACROSS = warning("dorva/spread-unknown-across");
// The topology codes from here to the end of the group are errors, without exception. The control
// range and the storage range have separate codes for running out, and `dns/infra-range-exhausted`
// is a third.
inline constexpr Code DORVA_TOPOLOGY_CONTROL_RANGE_EXHAUSTED =
    error("dorva/topology-control-range-exhausted");
inline constexpr Code DORVA_TOPOLOGY_FAILURE_DOMAIN_DUPLICATE =
    error("dorva/topology-failure-domain-duplicate");
inline constexpr Code DORVA_TOPOLOGY_FAILURE_DOMAIN_INVALID =
    error("dorva/topology-failure-domain-invalid");
inline constexpr Code DORVA_TOPOLOGY_FOUNDER_MISMATCH = error("dorva/topology-founder-mismatch");
inline constexpr Code DORVA_TOPOLOGY_MEMBER_ADDRESS_INVALID =
    error("dorva/topology-member-address-invalid");
inline constexpr Code DORVA_TOPOLOGY_MEMBER_IDS_INVALID =
    error("dorva/topology-member-ids-invalid");
inline constexpr Code DORVA_TOPOLOGY_NETWORK_MISSING = error("dorva/topology-network-missing");
inline constexpr Code DORVA_TOPOLOGY_NETWORK_ROLE_CONFLICT =
    error("dorva/topology-network-role-conflict");
inline constexpr Code DORVA_TOPOLOGY_NETWORK_UNBOUND = error("dorva/topology-network-unbound");
inline constexpr Code DORVA_TOPOLOGY_NODE_DUPLICATE = error("dorva/topology-node-duplicate");
inline constexpr Code DORVA_TOPOLOGY_NODE_MISSING = error("dorva/topology-node-missing");
inline constexpr Code DORVA_TOPOLOGY_NODE_NOT_STORAGE = error("dorva/topology-node-not-storage");
inline constexpr Code DORVA_TOPOLOGY_POLICY_COUNT_CONFLICT =
    error("dorva/topology-policy-count-conflict");
inline constexpr Code DORVA_TOPOLOGY_SERVER_UUID_INVALID =
    error("dorva/topology-server-uuid-invalid");
// Missing and invalid are kept apart: the first says that there is no UUID to look at, the second
// that there is one and it will not do.
inline constexpr Code DORVA_TOPOLOGY_SERVER_UUID_MISSING =
    error("dorva/topology-server-uuid-missing");
inline constexpr Code DORVA_TOPOLOGY_STORAGE_RANGE_EXHAUSTED =
    error("dorva/topology-storage-range-exhausted");

// Follows the pattern of the groups above: too few instances or too little spread is a warning,
// and no eligible node is an error.
inline constexpr Code BOOTER_INSTANCES_BELOW_POLICY = warning("booter/instances-below-policy");
inline constexpr Code BOOTER_NO_ELIGIBLE_NODE = error("booter/no-eligible-node");
inline constexpr Code BOOTER_SPREAD_BELOW_POLICY = warning("booter/spread-below-policy");
inline constexpr Code BOOTER_SPREAD_UNKNOWN_ACROSS = warning("booter/spread-unknown-across");

// Only `info`, although a MAC that two nodes share in their match is the error
// `node/duplicate-match-mac`.
inline constexpr Code FACTS_DUPLICATE_NIC_MAC = info("facts/duplicate-nic-mac");
// Zero has its own code beside too small, for disks and for memory alike, so that a size reported
// as nothing can be told from one that is real but short.
inline constexpr Code FACTS_DISK_SIZE_ZERO = error("facts/disk-size-zero");
inline constexpr Code FACTS_DISK_TOO_SMALL = error("facts/disk-too-small");
inline constexpr Code FACTS_MEMORY_ZERO = error("facts/memory-zero");
inline constexpr Code FACTS_MEMORY_TOO_SMALL = error("facts/memory-too-small");
// Goes with the `zones_unobservable` field of the facts. An empty list of zones proves nothing in
// that case, so it must not be read as a machine without zones.
inline constexpr Code FACTS_ZONES_UNOBSERVABLE = error("facts/zones-unobservable");

inline constexpr Code RESOLVE_AGGREGATE_MEMBER_CONFLICT =
    error("resolve/aggregate-member-conflict");
inline constexpr Code RESOLVE_AGGREGATE_NO_MEMBERS = error("resolve/aggregate-no-members");
inline constexpr Code RESOLVE_AMBIGUOUS_MATCH = error("resolve/ambiguous-match");
// A boot pool is to stand on disks of its own, beside those of `zones`.
inline constexpr Code RESOLVE_BOOT_DISK_SHARED = error("resolve/boot-disk-shared");
inline constexpr Code RESOLVE_BOOT_POOL_SHAPE = error("resolve/boot-pool-shape");
// A single disk is an accepted shape for a boot pool, but it has no redundancy, hence a warning
// where a wrong shape is an error. Bootable `zones` has the same pair of codes.
inline constexpr Code RESOLVE_BOOT_POOL_SINGLE_DISK = warning("resolve/boot-pool-single-disk");
inline constexpr Code RESOLVE_BOOT_POOL_WITHOUT_ZONES = error("resolve/boot-pool-without-zones");
inline constexpr Code RESOLVE_BOOTABLE_ZONES_SHAPE = error("resolve/bootable-zones-shape");
inline constexpr Code RESOLVE_BOOTABLE_ZONES_SINGLE_DISK =
    warning("resolve/bootable-zones-single-disk");
inline constexpr Code RESOLVE_BOOTABLE_ZONES_SPARES = error("resolve/bootable-zones-spares");
// `bootable` makes `zones` take the place of a separate boot pool, so setting both contradicts
// itself.
inline constexpr Code RESOLVE_BOOTABLE_ZONES_WITH_BOOT_POOL =
    error("resolve/bootable-zones-with-boot-pool");
// A disk may be named by serial, WWN or device name, so two different texts can mean the same
// disk. Comparing the texts alone would not show it.
inline constexpr Code RESOLVE_DISK_DUPLICATE = error("resolve/disk-duplicate");
inline constexpr Code RESOLVE_DISK_SELECTOR_NONE = error("resolve/disk-selector-none");
inline constexpr Code RESOLVE_DISK_UNKNOWN = error("resolve/disk-unknown");
// Differs from `resolve/disk-unknown`: the disk is there but cannot be taken.
// `DiskFact::is_usable` holds the grounds on which the facts rule a disk out.
inline constexpr Code RESOLVE_DISK_UNUSABLE = error("resolve/disk-unusable");
inline constexpr Code RESOLVE_DISKS_UNUSED = info("resolve/disks-unused");
inline constexpr Code RESOLVE_FACTS_MISSING_IDENTITY = warning("resolve/facts-missing-identity");
// `minimum_disks` gives the least for one vdev, for example 4 for raidz2, and does not count
// spares.
inline constexpr Code RESOLVE_INSUFFICIENT_DISKS = error("resolve/insufficient-disks");
inline constexpr Code RESOLVE_NIC_ALREADY_BOUND = error("resolve/nic-already-bound");
inline constexpr Code RESOLVE_NIC_AMBIGUOUS = error("resolve/nic-ambiguous");
inline constexpr Code RESOLVE_NIC_MISSING_MAC = error("resolve/nic-missing-mac");
inline constexpr Code RESOLVE_NIC_NO_MATCH = error("resolve/nic-no-match");
// Blocks the binding instead of quietly taking a link that already belongs to an aggregate.
inline constexpr Code RESOLVE_NIC_SELECTOR_HIT_AGGREGATED_MEMBER =
    error("resolve/nic-selector-hit-aggregated-member");
// The nil UUID is made of zeros throughout. It has the usual hyphenated shape, so a look at the
// shape alone does not tell it from a real one.
inline constexpr Code RESOLVE_NIL_SERVER_UUID = error("resolve/nil-server-uuid");
inline constexpr Code RESOLVE_NODE_SECTION_REQUIRED = error("resolve/node-section-required");
// Taking over an existing pool is only `info`; a layout that differs from the one asked for, next,
// is a warning.
inline constexpr Code RESOLVE_POOL_ADOPTED = info("resolve/pool-adopted");
inline constexpr Code RESOLVE_POOL_LAYOUT_DIFFERS = warning("resolve/pool-layout-differs");
inline constexpr Code RESOLVE_SPARE_DISKS_IGNORED = warning("resolve/spare-disks-ignored");
inline constexpr Code RESOLVE_STORAGE_CONFLICT = error("resolve/storage-conflict");
inline constexpr Code RESOLVE_UNMATCHED_NODE = error("resolve/unmatched-node");
inline constexpr Code RESOLVE_VDEV_MIXED_DISKS = warning("resolve/vdev-mixed-disks");

}  // namespace corvel::config::codes
