/*
 * Describes the DHCP pool, reservation and lease records to the record layer, field by field with
 * their documentation, and decides whether an address may be pinned to a MAC. The check reads no
 * store: its caller looks up the VPC's block, the platform flag and the MAC's present reservation
 * and passes them in. Its answer is therefore only as current as those three values.
 */
#include "corveld-store/net/dhcp.hpp"

#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

CORVEL_RECORD(DhcpOptionRaw, FIELD(code), FIELD(value));

CORVEL_RECORD(
    DhcpPool,
    doc("A VPC's DHCPv4 pool settings and the options across its segment; at most one a VPC. "
        "Without one, DHCP uses the subnet's CIDR with default settings."),
    FIELD(vpc_id),
    FIELD(lease_seconds_default)
        .doc("The lease time in seconds, sent as option 51; it sets the clients' renewal cadence."),
    FIELD(excluded_ipv4)
        .defaulted()
        .doc("Addresses never handed out: the gateway, the broadcast address, services that live "
             "on the subnet."),
    FIELD(additional_options)
        .defaulted()
        .doc("VPC-wide options merged into every port's answer after its blueprint's, such as an "
             "NTP server or a PXE pointer."),
    FIELD(created_at), FIELD(updated_at));

CORVEL_RECORD(NewDhcpPool, doc("Sets, or replaces, the DHCP pool of the VPC that its path names."),
              FIELD(lease_seconds_default), FIELD(excluded_ipv4).defaulted(),
              FIELD(additional_options).defaulted());

CORVEL_RECORD(DhcpReservation,
              doc("An operator's pin of an IPv4 address to a MAC in a VPC. It outlives instances: "
                  "one that boots later with the MAC gets the address again."),
              FIELD(vpc_id), FIELD(mac).doc("The reserved MAC, lowercase and colon-separated."),
              FIELD(ipv4), FIELD(hostname).defaulted(), FIELD(per_mac_options).defaulted(),
              FIELD(created_at));

CORVEL_RECORD(NewDhcpReservation,
              doc("Pins an address to a MAC in the VPC that its path names; the MAC may be "
                  "written in any form of its 12 hex digits."),
              FIELD(mac), FIELD(ipv4), FIELD(hostname).defaulted(),
              FIELD(per_mac_options).defaulted());

CORVEL_RECORD(DhcpLease, FIELD(vpc_id), FIELD(mac), FIELD(ipv4),
              FIELD(instance_id)
                  .doc("The instance the lease was made for; it stays after the instance is "
                       "deleted, so a re-created instance with the MAC gets the address again."),
              FIELD(nic_id).doc("The NIC the lease is bound to."),
              FIELD(last_msg_type)
                  .defaulted()
                  .doc("The option-53 message type of the last DHCP message seen for the MAC."),
              FIELD(last_xid).defaulted(), FIELD(last_renewed_at).defaulted(), FIELD(created_at));

// The tests run from block to platform to MAC, and the first that fails names the conflict. Only
// this MAC's own reservation is compared; whether another MAC holds the address is not seen here.
Result<> check_dhcp_reservation(const std::optional<Cidr>& vpc_block, Ipv4Addr ipv4,
                                bool platform_reserved, std::string_view mac,
                                const DhcpReservation* held) {
  const std::string address = IpAddr(ipv4).to_string();
  if (vpc_block && !vpc_block->contains(ipv4)) {
    return conflict("reservation ipv4 {} is outside vpc ipv4 block", address);
  }
  if (platform_reserved) {
    return conflict("reservation ipv4 {} is reserved for a platform zone in this vpc", address);
  }
  if (held && held->ipv4 != ipv4) {
    return conflict("mac {} already reserved with a different ipv4 ({}); delete first", mac,
                    IpAddr(held->ipv4).to_string());
  }
  return {};
}

}  // namespace corvel::store
