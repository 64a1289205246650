/*
 * Describes subnets, their deletion state and the two create requests to the record library, and
 * holds the helpers those descriptions lean on. The three records that carry address blocks name
 * `check_block_families` as their check, which passes both blocks to `blocks_of_their_family`.
 * That check compares address families and nothing else; containment, overlap and the other limits
 * in the field docs are outside it. One Subnet record serves both VPC subnets and external ranges,
 * so code that reads it must look at `kind` before trusting the fields that belong to one sort.
 */
#include "corveld-store/net/subnet.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

// Test for the kind you need, not against the one you don't: `kind != Internal` would also let
// Fabric and Unknown through as if they were external.
CORVEL_ENUM(NetworkKind,
            doc("The kind of a network. `external` is flat L2 public space, the source of floating "
                "IPs and NAT-gateway addresses; `internal` and `fabric` are VPC overlay subnets. "
                "Any other value reads as `unknown`, which the external data path treats as not "
                "external, failing closed, and which never behaves as `internal` either."),
            MEMBER(Internal, "internal"), MEMBER(External, "external"), MEMBER(Fabric, "fabric"),
            MEMBER(Unknown, "unknown").catch_all());

// These spellings have hyphens, while `purpose_key` gives underscores for messages. The two are
// not interchangeable: "nat_gateway" read as a purpose matches no member and falls to Unknown.
CORVEL_ENUM(AddressPurpose,
            doc("What an external address range may be handed out for. Declared on the range, "
                "never on the pool and never on an individual address."),
            MEMBER(NatGateway, "nat-gateway").doc("SNAT source address for a VPC NAT gateway."),
            MEMBER(FloatingIp, "floating-ip").doc("Tenant-allocatable 1:1 floating IP."),
            MEMBER(ExternalIp, "external-ip").doc("Tenant-held external IP."),
            MEMBER(Unknown, "unknown")
                .catch_all()
                .doc("An unrecognized wire value decodes to `Unknown`, which is never eligible for "
                     "any allocation and can never be set. Fail closed."));

// There is no member for a subnet that nobody is deleting; that case is an empty `deletion` on the
// Subnet.
CORVEL_ENUM(SubnetDeletionState,
            MEMBER(InProgress, "in_progress")
                .doc("The subnet's zones are being taken down; it goes when they are."),
            MEMBER(Failed, "failed")
                .doc("The delete stopped and the subnet stays. Deleting it again retries."),
            MEMBER(Unknown, "unknown").catch_all());

// The result views a string literal, so it stays valid after the call and needs no copy.
std::string_view purpose_key(AddressPurpose purpose) {
  switch (purpose) {
    case AddressPurpose::NatGateway:
      return "nat_gateway";
    case AddressPurpose::FloatingIp:
      return "floating_ip";
    case AddressPurpose::ExternalIp:
      return "external_ip";
    // Named in place of a default label, so that a compiler can warn when a purpose is added
    // without a key. The return below the switch also covers a value outside the enum.
    case AddressPurpose::Unknown:
      break;
  }
  return "unknown";
}

std::set<AddressPurpose> default_address_purposes() {
  // ExternalIp is left out, so a range that never declared its purposes is not opened to external
  // IPs by default. Subnet's `purposes` member starts from this set, so code that builds a Subnet
  // must overwrite it to store another choice, the empty set included.
  return {AddressPurpose::NatGateway, AddressPurpose::FloatingIp};
}

// A Cidr can hold either family, so the member's type alone does not stop a mix-up. Absent blocks
// pass, even when both are absent; a caller that needs at least one must ask for it separately.
Result<> blocks_of_their_family(const std::optional<Cidr>& ipv4_block,
                                const std::optional<Cidr>& ipv6_block) {
  // IPv4 is tested first, so when both blocks are in the wrong member only this one is reported.
  if (ipv4_block && !ipv4_block->address.is_v4()) {
    return Error(fmt::format("ipv4_block {} is not an IPv4 block", ipv4_block->to_string()));
  }
  if (ipv6_block && !ipv6_block->address.is_v6()) {
    return Error(fmt::format("ipv6_block {} is not an IPv6 block", ipv6_block->to_string()));
  }
  return {};
}

CORVEL_RECORD(SubnetDeletion, doc("Where a delete of a subnet stands."), FIELD(state),
              FIELD(reason).doc("Why the last delete failed."),
              FIELD(since).doc("When the delete started, or when it failed."));

// The time is the claimant's own, so a claim's age is only as accurate as the clock that the
// claimant used.
CORVEL_RECORD(SubnetDeleteClaim, doc("One party's claim on the delete of a subnet."),
              FIELD(holder).doc("The party that holds the claim, as it gave itself."),
              FIELD(claimed_at).doc("When the claim was taken, as the claimant gave it."));

CORVEL_RECORD(
    Subnet, checked_by<check_block_families<Subnet>>,
    doc("A layer-3 subnet: a VPC subnet inside one tenant's VPC (kind `internal` or `fabric`), or "
        "an operator's external range of flat L2 public address space (kind `external`), which "
        "has no parent VPC and holds the nil uuid in its tenant, project, VPC and route table."),
    FIELD(id), FIELD(tenant_id), FIELD(project_id), FIELD(vpc_id),
    FIELD(route_table_id)
        .doc("The subnet's active route table, the VPC's main one at create time."),
    FIELD(name), FIELD(description),
    FIELD(ipv4_block).doc("Inside the VPC's IPv4 block; overlaps no other subnet's in the VPC."),
    FIELD(ipv6_block).doc("Inside the VPC's IPv6 block; overlaps no other subnet's in the VPC."),
    FIELD(kind).defaulted().doc("What kind of network this subnet is."),
    FIELD(nic_tag).defaulted().doc(
        "The NIC tag that an external subnet's traffic egresses on; absent on an overlay subnet."),
    FIELD(vlan_id).defaulted().doc(
        "The 802.1Q VLAN id of an external subnet's NIC-tag link; absent means untagged."),
    FIELD(provision_start_ipv4)
        .defaulted()
        .doc("The lowest IPv4 address that may be handed out, inclusive; absent means the block's "
             "first usable host."),
    FIELD(provision_end_ipv4)
        .defaulted()
        .doc("The highest IPv4 address that may be handed out, inclusive; absent means the "
             "block's last usable host."),
    FIELD(provision_start_ipv6).defaulted(), FIELD(provision_end_ipv6).defaulted(),
    FIELD(purposes).defaulted().doc(
        "What this range may be allocated for. Empty means declared but not in service. Ignored "
        "on `internal` and `fabric` subnets."),
    FIELD(gateway_ipv4)
        .defaulted()
        .doc("The upstream router on this range, a NAT gateway zone's default route."),
    FIELD(gateway_ipv6).defaulted(),
    FIELD(gateway_mac)
        .defaulted()
        .doc("The upstream router's MAC, in canonical form, set by an operator and never learnt "
             "from the wire."),
    FIELD(reserved_ipv4)
        .defaulted()
        .doc("Addresses inside the provision window that are never allocated."),
    FIELD(reserved_ipv6).defaulted(),
    FIELD(mtu).defaulted().doc("The effective MTU of this range; never above its NIC tag's."),
    FIELD(resolvers).defaulted().doc(
        "DNS resolvers handed to a zone whose primary interface is on this range."),
    FIELD(owner_silos)
        .omit_empty()
        .doc("Silos allowed to allocate from this external range; empty means every silo."),
    FIELD(platform_reserved_ipv4)
        .defaulted()
        .doc("The address held out of NIC allocation for a platform zone on this subnet, the SSH "
             "relay, so that a firewall rule can keep naming it."),
    FIELD(platform_reserved_ipv6).defaulted().doc("The IPv6 half of `platform_reserved_ipv4`."),
    FIELD(deletion).doc("Present while a delete of the subnet runs, and after one has failed."),
    FIELD(ssh_relay_enabled)
        .defaulted()
        .doc("Whether the subnet keeps an SSH relay; when false the relay is torn down and "
             "tunnels to the subnet are refused."),
    FIELD(created_at));

// The family check passes a request with neither block. `ssh_relay_enabled` starts as true in the
// struct, which is what makes a request that omits it ask for a relay.
CORVEL_RECORD(NewSubnet, checked_by<check_block_families<NewSubnet>>,
              doc("A request for a VPC subnet; the tenant, project and VPC come from its path."),
              FIELD(name), FIELD(description).defaulted(), FIELD(ipv4_block).defaulted(),
              FIELD(ipv6_block).defaulted(),
              FIELD(ssh_relay_enabled)
                  .defaulted()
                  .doc("Whether the subnet gets an SSH relay; on unless set to false."));

// `nic_tag` is mandatory here but optional on Subnet, because overlay subnets have none.
// `purposes` has no default here either, unlike on Subnet, where the default serves ranges stored
// without the field. The gateway rule and the MTU limit relate several fields or another record,
// so they need checks beyond `check_block_families`.
CORVEL_RECORD(
    NewExternalSubnet, checked_by<check_block_families<NewExternalSubnet>>,
    doc("A request for an operator's external subnet, which belongs to no tenant VPC."),
    FIELD(name), FIELD(description).defaulted(), FIELD(ipv4_block).defaulted(),
    FIELD(ipv6_block).defaulted(),
    FIELD(nic_tag).doc("The registered NIC tag that this external subnet egresses on."),
    FIELD(vlan_id).defaulted(), FIELD(provision_start_ipv4).defaulted(),
    FIELD(provision_end_ipv4).defaulted(), FIELD(provision_start_ipv6).defaulted(),
    FIELD(provision_end_ipv6).defaulted(),
    FIELD(owner_silos)
        .defaulted()
        .doc("Silos allowed to allocate from this subnet; empty means all silos."),
    FIELD(purposes).doc("What the range is for; a new range must say so."),
    FIELD(gateway_ipv4)
        .defaulted()
        .doc("Required when `purposes` holds `nat-gateway` and the range has an IPv4 block."),
    FIELD(gateway_ipv6).defaulted(),
    FIELD(gateway_mac).defaulted().doc("The upstream router's MAC, stored in canonical form."),
    FIELD(reserved_ipv4).defaulted(), FIELD(reserved_ipv6).defaulted(),
    FIELD(mtu).defaulted().doc("Not above the NIC tag's MTU."), FIELD(resolvers).defaulted());

}  // namespace corvel::store
