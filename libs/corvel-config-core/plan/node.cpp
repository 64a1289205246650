/*
 * Holds the record tables for what a plan says about one machine, and turns a match tier into
 * words for a sentence. NodePlan is the outermost record: it holds the machine summary, the NIC
 * bindings, the storage and the static addresses. StoragePlan in turn holds planned vdevs for the
 * main pool and, through BootPoolPlan, for a separate boot pool. The one function, label_of, takes
 * its words from the MatchedBy table, so the written names there also reach readers of messages.
 */
#include "corvel-config-core/plan/node.hpp"

#include "corvel-config-core/table.hpp"

namespace corvel::config {

CORVEL_ENUM(MatchedBy, doc("How a declaration is paired to a machine."),
            MEMBER(ServerUuid, "server-uuid").doc("The durable server UUID."),
            MEMBER(Serial, "serial").doc("The chassis serial number."),
            MEMBER(Mac, "mac").doc("A NIC MAC address."),
            MEMBER(Unconditional, "unconditional")
                .doc("The declaration carries no match keys and applies to any machine (for "
                     "example standalone or profile-style sections)."));

CORVEL_RECORD(MachineSummary, SETUP_RULES,
              doc("The physical machine, summarised from the facts' identity and memory."),
              FIELD(manufacturer).doc("SMBIOS manufacturer."),
              FIELD(product).doc("SMBIOS product name."),
              FIELD(serial).doc("Chassis serial number (best effort)."),
              FIELD(memory_mib).doc("Physical memory in MiB."));

// Tells a reader how far a binding depends on the facts: a concrete one was written down by the
// operator, while a selector can pick another link when the facts change.
CORVEL_ENUM(Provenance, doc("Where a resolved value came from."),
            MEMBER(Concrete, "concrete").doc("Authored concretely in the answers."),
            MEMBER(Selector, "selector").doc("Resolved from a selector against the facts."),
            MEMBER(Aggregate, "aggregate").doc("Resolved from a link-aggregation binding."));

// Two members of 10000 Mb/s each make an aggregate of 20000. For a plain link the member list is
// empty and there is no LACP mode.
CORVEL_RECORD(
    ResolvedNic, SETUP_RULES, doc("One resolved NIC binding."),
    FIELD(link).doc("Link name; for an aggregation, the aggregate's name."),
    FIELD(mac).doc("Normalised MAC address."),
    FIELD(speed_mbps)
        .doc("Link speed in Mb/s from facts; for an aggregation the members' summed speed."),
    FIELD(provenance).doc("Where the binding came from."),
    FIELD(members).omit_empty().doc("For a link aggregation, its member link names."),
    FIELD(lacp).doc("LACP mode of a link aggregation."));

CORVEL_ENUM(StorageAction, doc("What happens to the pool."),
            MEMBER(Adopt, "adopt").doc("An incumbent pool exists and stays unchanged."),
            MEMBER(Create, "create").doc("No pool exists; it is created as declared."));

// The kind is text and not an enum, so the compiler does not catch a misspelt one.
CORVEL_RECORD(PlannedVdev, SETUP_RULES, doc("One planned vdev."),
              FIELD(kind).doc("Vdev kind: `mirror`, `raidz1` to `raidz3`, `stripe`."),
              FIELD(devices).omit_empty().doc("Member device names."));

CORVEL_RECORD(
    BootPoolPlan, SETUP_RULES,
    doc("A planned boot pool, one top-level vdev with its disks resolved to device names."),
    FIELD(pool).doc("The boot pool's name."), FIELD(vdevs).omit_empty().doc("Its planned vdevs."));

// One member of unknown size leaves the whole capacity absent; it is not counted as zero, which
// would show a figure that is too low. For a layout of one vdev the tolerated failures follow from
// its kind: 0 for a stripe, 2 for `raidz2`.
CORVEL_RECORD(
    StoragePlan, SETUP_RULES, doc("Storage resolution for this machine."),
    FIELD(action).doc("What happens to the pool."),
    FIELD(pool).doc("Pool name, conventionally `zones`."),
    FIELD(vdevs).omit_empty().doc("Planned vdev layout (create only)."),
    FIELD(spares).omit_empty().doc("Devices reserved as hot spares (create only)."),
    FIELD(usable_bytes)
        .doc("Usable pool capacity in bytes (create only); absent when the size of any member is "
             "not given."),
    FIELD(tolerates_disk_failures)
        .doc("Concurrent whole-disk failures that the planned layout survives (create only)."),
    FIELD(boot).doc("The boot pool created beside this one on disks of its own."),
    FIELD(bootable).omit_empty().doc("The main pool is itself the pool the machine boots from."));

CORVEL_RECORD(PlannedAddress, SETUP_RULES,
              doc("One static address of the global zone on a network."),
              FIELD(ip).doc("The address."), FIELD(prefix_len).doc("The network's prefix length."),
              FIELD(gateway).doc("The network's gateway."));

// A network missing from the addresses has a meaning, DHCP. Dropping an entry therefore changes
// how the machine is configured.
CORVEL_RECORD(
    NodePlan, SETUP_RULES, doc("This machine's resolved node assignment."),
    FIELD(declaration_id).doc("`id` of the matched node section."),
    FIELD(matched_by).doc("How the declaration matched."),
    FIELD(server_uuid).doc("The machine's durable identity, from facts."),
    FIELD(hostname).doc("The resolved hostname: the declared one, else the server UUID."),
    FIELD(machine).doc("The physical machine being planned, from facts."),
    FIELD(nics).omit_empty().doc("Resolved NIC bindings."),
    FIELD(storage).doc("Storage resolution."),
    FIELD(addresses).omit_empty().doc(
        "The global zone's static addresses; a network absent here is addressed by DHCP."));

// The written name `server-uuid` has a hyphen that reads badly in a sentence, so it gets its own
// text. The other three tiers are single words and pass through unchanged, `mac` as "mac". A new
// tier with a hyphen in its name needs a case here too.
std::string_view label_of(MatchedBy tier) {
  return tier == MatchedBy::ServerUuid ? "server uuid" : wire_name(tier);
}

}  // namespace corvel::config
