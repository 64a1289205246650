/*
 * Gives the NIC tag, inventory and network pool structs their field lists and descriptions; there
 * is no other logic here.
 */
#include "corveld-store/net/nic_tags.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_RECORD(
    NicTag,
    doc("A named layer-2 segment to which a compute node can attach VNICs, registered "
        "once for the data center. Which nodes provide it is in their inventories."),
    FIELD(id), FIELD(name), FIELD(description),
    FIELD(mtu).doc("The effective MTU of the tag's link; no subnet on the tag exceeds it."),
    FIELD(created_at), FIELD(updated_at));

CORVEL_RECORD(NewNicTag, doc("A request to register a NIC tag."), FIELD(name),
              FIELD(description).defaulted(), FIELD(mtu));

// `nic_tag` is a uuid here, unlike the textual tag in the NIC reports of VMs.
CORVEL_RECORD(NicTagProvision,
              doc("One NIC tag that a compute node's hardware provides, with the physical link, "
                  "VLAN and MTU on which it lands."),
              FIELD(nic_tag), FIELD(physical_nic), FIELD(vlan_id), FIELD(mtu));

// Because the whole row is replaced, a tag left out of a publication is no longer provided.
CORVEL_RECORD(CnNicTagInventory,
              doc("The NIC tags that one compute node provides, published by its own agent, which "
                  "replaces the whole row."),
              FIELD(cn), FIELD(provides), FIELD(published_at));

// The order of `networks` carries meaning, so it must not be sorted. Taking the last silo out of
// `owner_silos` opens the pool to all silos rather than closing it.
CORVEL_RECORD(
    NetworkPool,
    doc("An ordered list of external subnets that the public-address allocator walks in "
        "order, optionally restricted to some silos."),
    FIELD(id), FIELD(name), FIELD(description).defaulted(),
    FIELD(networks).doc("The external subnets, in the order in which addresses are sought."),
    FIELD(owner_silos)
        .defaulted()
        .doc("Silos allowed to allocate from the pool; empty admits all."),
    FIELD(created_at), FIELD(updated_at));

// Leaving out `owner_silos` gives an empty list, and so an unrestricted pool.
CORVEL_RECORD(NewNetworkPool, doc("A request to create a network pool."), FIELD(name),
              FIELD(description).defaulted(), FIELD(networks).defaulted(),
              FIELD(owner_silos).defaulted());

}  // namespace corvel::store
