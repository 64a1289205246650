/*
 * Gives the instance NIC types, and the two types for NICs reported from VMs, their field lists
 * and descriptions; nothing here checks the values.
 */
#include "corveld-store/net/nics.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

// In the first byte, 02, the locally-administered bit is set and the multicast bit is clear. Five
// random bytes give 2^40 values, which makes a collision unlikely but not impossible, so
// uniqueness across the rack does not follow from the random draw alone.
CORVEL_RECORD(
    Nic,
    doc("The network interface of an instance, mirroring the overlay data plane's configuration "
        "of one NIC. A primary NIC named \"primary\" is made with each instance; no NIC is "
        "attached or detached afterwards. Its MAC is locally administered (02 and five random "
        "bytes) and unique across the rack; each primary address is there only if the subnet "
        "has a block of that family. External IPs, routes to other subnets and firewall rules "
        "are not on the NIC."),
    FIELD(id), FIELD(tenant_id), FIELD(project_id), FIELD(instance_id), FIELD(vpc_id),
    FIELD(subnet_id), FIELD(name),
    FIELD(mac).doc("The guest MAC, lower-case and colon-separated, as in \"02:1a:b3:cd:ef:42\"."),
    FIELD(primary_ipv4).doc("From the subnet's `ipv4_block`; null for an IPv6-only subnet."),
    FIELD(primary_ipv6).doc("From the subnet's `ipv6_block`; null for an IPv4-only subnet."),
    FIELD(created_at));

CORVEL_RECORD(NewInstanceNic,
              doc("One additional NIC requested when an instance is created; declaring it there is "
                  "the only way to give an instance a NIC beyond its primary one."),
              FIELD(subnet_id).doc("Subnet to draw this NIC's IP from. Must live in a VPC inside "
                                   "the same project as the instance."),
              FIELD(name).doc("Operator-friendly NIC label (`primary`, `db-tier`, …). Must be "
                              "unique within the instance."));

// An optional member left empty means that no value was given. `primary` cannot show this: false
// stands both for a reported false and for a missing value.
CORVEL_RECORD(LegacyNic, FIELD(mac).defaulted(), FIELD(ip).defaulted(), FIELD(nic_tag).defaulted(),
              FIELD(vlan_id).defaulted(), FIELD(gateway).defaulted(), FIELD(primary).defaulted());

// The members match those of `LegacyNic` one for one, so a change to either type usually belongs
// in both.
CORVEL_RECORD(VmNicReport, FIELD(mac).defaulted().doc("Guest MAC, lowercase colon-separated."),
              FIELD(ip).defaulted(), FIELD(nic_tag).defaulted(),
              FIELD(vlan_id).defaulted().doc("VLAN id when the NIC is on a tagged tag. Optional."),
              FIELD(gateway).defaulted().doc(
                  "Gateway address advertised to the guest (DHCP / cloud-init). Optional."),
              FIELD(primary).defaulted().doc("`true` if this is the zone's primary NIC."));

}  // namespace corvel::store
