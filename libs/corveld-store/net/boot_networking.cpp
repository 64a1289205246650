/*
 * Describes the boot networking structs field by field, with the options and the explaining text
 * of each field. CnNicTag, the two extra-link records and CnAggregation are the parts that
 * NetworkingSpec nests, while CnBootNetwork describes the pool for enrolling nodes. Ranges and
 * uniqueness rules appear here as text, so editing one changes the description and not a check.
 */
#include "corveld-store/net/boot_networking.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

// Used in three places: for the admin link in `extra_nic_tags`, and inside each extra bond and
// each dedicated NIC.
CORVEL_RECORD(CnNicTag,
              doc("A nic tag a CN's admin link provides beyond `admin`, with an optional tag-level "
                  "MTU."),
              FIELD(tag).doc("The tag name (`external`, `underlay` and the like); never `admin`."),
              FIELD(mtu).omit_empty().doc(
                  "The tag-level MTU, 1500 to 9000; absent takes the record's admin MTU."));

// The order of `member_macs` is part of the data: sorting the list could change which MAC the bond
// inherits.
CORVEL_RECORD(
    DeclaredExtraAggr, doc("A second bond on a declared node, dedicated to non-admin tags."),
    FIELD(aggr_name).doc("The aggregate link name, `aggr<N>` with N of 1 or more; never "
                         "the admin bond's name, and unique on the node."),
    FIELD(lacp_mode).doc("`active`, `passive` or `off`."),
    FIELD(member_macs)
        .doc("Canonical member MACs in declared order, two or more; the first is the MAC "
             "that the aggregate inherits."),
    FIELD(nic_tags).doc("The tags this bond provides: not empty, each unique on the node."));

CORVEL_RECORD(
    DeclaredExtraNic, doc("A dedicated single NIC on a declared node carrying non-admin tags."),
    FIELD(mac).doc("The NIC's canonical MAC; never a boot identity."),
    FIELD(nic_tags).doc("The tags this NIC provides: not empty, each unique on the node."));

// Unlike an extra bond, this record has no tag list; the tags of the admin link stand in
// `extra_nic_tags` of the spec, whether that link is a bond or a single NIC.
CORVEL_RECORD(CnAggregation,
              doc("A link aggregation of a CN's admin NIC, carried in `NetworkingSpec`."),
              FIELD(name).doc("The aggregation's link name, such as `aggr0`."),
              FIELD(lacp_mode).doc("The LACP mode: `active`, `passive` or `off`, the vocabulary "
                                   "of the platform's `duv-irez-avorev`."),
              FIELD(member_macs)
                  .doc("The canonical MACs of the member NICs, in declared order; the first is "
                       "the MAC of the boot record that owns the aggregation."));

// Of these fields, `netmask` alone carries no option, and it is also the one that is neither
// optional nor a container in the struct. Without `aggregation` the admin interface is a single
// NIC.
CORVEL_RECORD(
    NetworkingSpec,
    doc("The admin-NIC configuration of a CN that its network boot renders: one admin "
        "interface, a single NIC or a link aggregation, with the node's further NIC tags, "
        "bonds and dedicated NICs. The admin MAC and address are the boot record's own."),
    FIELD(netmask), FIELD(gateway).defaulted(), FIELD(resolvers).defaulted(),
    FIELD(routes).defaulted().doc("Static routes, CIDR -> gateway."), FIELD(hostname).defaulted(),
    FIELD(dns_domain).defaulted(), FIELD(datacenter_name).defaulted(), FIELD(vlan_id).defaulted(),
    FIELD(mtu).defaulted(),
    FIELD(aggregation).omit_empty().doc("The admin interface is this link aggregation."),
    FIELD(extra_nic_tags).omit_empty().doc("NIC tags beyond `admin` that the admin link provides."),
    FIELD(extra_aggregations)
        .omit_empty()
        .doc("Further bonds dedicated to non-admin tags; none carries `admin`."),
    FIELD(extra_nic_links)
        .omit_empty()
        .doc("Dedicated single NICs carrying non-admin tags, each under its own MAC."));

// The block and the two ends of the provisioning window carry no option, matching their plain,
// non-optional types. `dns_domain` is marked `omit_empty` here but `defaulted` in NetworkingSpec,
// so the two lines are not interchangeable.
CORVEL_RECORD(CnBootNetwork,
              doc("Address pool and network settings for automatically enrolled CNs."),
              FIELD(ipv4_block), FIELD(provision_start_ipv4), FIELD(provision_end_ipv4),
              FIELD(gateway).defaulted(), FIELD(resolvers).defaulted(),
              FIELD(dns_domain)
                  .omit_empty()
                  .doc("The DNS search domain for enrolling CNs, stamped into each admitted node's "
                       "networking."));

}  // namespace corvel::store
