/*
 * Describes the VPC records and the subnet update to the record layer: which fields are read and
 * written, which may be missing, and the text that documents them. Fields marked as defaulted may
 * be left out of the input; the others must be present. The full VPC and its create request also
 * run a check on the families of their blocks as they are read.
 */
#include "corveld-store/net/vpc.hpp"

#include "corvel-record/table.hpp"
#include "corveld-store/net/subnet.hpp"

namespace corvel::store {

CORVEL_RECORD(
    Vpc, checked_by<check_block_families<Vpc>>,
    doc("A tenant's private overlay network, scoped to one project. It holds what the overlay "
        "data plane needs of it: a Geneve VNI and an optional primary IPv4 and IPv6 block, so a "
        "VPC is IPv4-only, IPv6-only or dual-stack. Subnets carve their blocks out of these."),
    FIELD(id), FIELD(tenant_id), FIELD(project_id),
    FIELD(main_route_table_id)
        .doc("The route table that new subnets of the VPC take unless reassociated later."),
    FIELD(name), FIELD(description),
    FIELD(vni).doc("The Geneve VNI, assigned by the server from [4096, 16777216) and unique "
                   "across the rack; fixed for the VPC's life."),
    FIELD(ipv4_block)
        .doc("The primary IPv4 CIDR of the overlay, such as \"10.0.0.0/24\"; none for an "
             "IPv6-only VPC."),
    FIELD(ipv6_block)
        .doc("The primary IPv6 CIDR of the overlay, such as \"fd00::/48\"; none for an "
             "IPv4-only VPC."),
    FIELD(created_at));

// Both blocks are defaulted, so a request with neither still reads; the rule that one must be
// given has to be applied by the code that takes the request.
CORVEL_RECORD(NewVpc, checked_by<check_block_families<NewVpc>>,
              doc("A request for a VPC; the tenant and project come from its path, and at least "
                  "one block must be given."),
              FIELD(name), FIELD(description).defaulted(), FIELD(ipv4_block).defaulted(),
              FIELD(ipv6_block).defaulted());

CORVEL_RECORD(
    VpcUpdate,
    doc("The labels of a VPC that may change; its blocks and VNI are fixed for its life."),
    FIELD(name).defaulted(), FIELD(description).defaulted());

// The relay switch is an optional bool with three meanings: absent keeps the stored setting, while
// true and false set it.
CORVEL_RECORD(SubnetUpdate, doc("The fields of a subnet that may change after it is created."),
              FIELD(name).defaulted(), FIELD(description).defaulted(),
              FIELD(ssh_relay_enabled)
                  .defaulted()
                  .doc("Turns SSH access through the provider's relay on or off for the subnet."));

}  // namespace corvel::store
