/*
 * Gives the address-bearing sections of a data center their keys and documentation. Addresses and
 * subnets are held as text, and these tables relate no field to another: whether a gateway lies
 * inside its `cidr`, for instance, is left to later steps. Most fields are optional in the
 * structs, which keeps a key that was not given distinct from any value that was.
 */
#include "corvel-config-core/answers/network.hpp"

#include "corvel-config-core/table.hpp"

namespace corvel::config {

// The ranges include both ends, so one from .10 to .19 holds ten addresses. `host_private` and
// `reserved` are the fields here without an optional, so false and an empty list stand for not
// given; `omit_empty` on them affects the written form and with it the hashes.
CORVEL_RECORD(
    Network, SETUP_RULES, doc("One named network."),
    FIELD(cidr).doc("The subnet in CIDR notation, for example 10.99.99.0/24."),
    FIELD(host_private)
        .omit_empty()
        .doc("The network exists only inside the founder host (an etherstub), which makes the "
             "datacenter single-node."),
    FIELD(vlan).doc("802.1Q VLAN id, 1 to 4094; absent means untagged."),
    FIELD(gateway).doc("Default gateway address, inside `cidr`."),
    FIELD(mtu).doc("MTU of the links on this network."),
    FIELD(infra_range)
        .doc("Inclusive address range [first, last] reserved for the persistent control-plane "
             "services (admin network)."),
    FIELD(cn_range).doc("Inclusive range [first, last] reserved for the stable addresses of "
                        "admitted compute nodes (admin network)."),
    FIELD(join_dhcp_range)
        .doc("Inclusive temporary transport range [first, last] that the cluster's join DHCP hands "
             "out to unknown or not yet admitted machines (admin network)."),
    FIELD(provisionable)
        .doc("Inclusive address range [first, last] available for workload provisioning."),
    FIELD(reserved).omit_empty().doc("Addresses inside `cidr` that are not to be allocated, such "
                                     "as those of routers and switches."));

// Each field is optional on its own, so a LAN with only some of its addresses can be read and the
// gap reported afterwards.
CORVEL_RECORD(
    LanPolicy, SETUP_RULES,
    doc("A single-node datacenter's fixed addresses on the LAN its machine is plugged into: one "
        "for the machine, one for the console."),
    FIELD(cidr).doc("The LAN's subnet in CIDR notation, for example 192.168.1.0/24."),
    FIELD(gateway).doc("The LAN's default gateway, inside `cidr`."),
    FIELD(host).doc("The machine's own address (that of its global zone)."),
    FIELD(console).doc(
        "The console's address: where the web console, the API and sign-in (SSO) answer."));

// The three kinds of name share one string, and nothing here records which kind was given; code
// that needs to know must tell from the text.
CORVEL_RECORD(
    ConsolePolicy, SETUP_RULES,
    doc("A single-node console's canonical name, the one name under which sign-in works."),
    FIELD(name).doc("One of: a `<label>.local` name, published over multicast DNS; a name that the "
                    "LAN's DNS resolves (usually registered by the router from DHCP); or an IPv4 "
                    "address that the router reserves for this host."));

// The two fields are independent: unlike a NIC binding, this record has no check that exactly one
// is set.
CORVEL_RECORD(Rendezvous, SETUP_RULES,
              doc("Cluster service addresses, never a single machine's address."),
              FIELD(admin_vip).doc("Virtual IP on the admin network."),
              FIELD(dns).doc("DNS name resolving to the live control-plane peers."));

}  // namespace corvel::config
