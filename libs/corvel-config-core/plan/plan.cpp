/*
 * Holds the record tables for a plan as a whole and three read-only queries on it. Plan is the
 * root: it takes the node, DNS and service parts from their own headers and adds networks, LAN
 * addresses, declared nodes, impact and findings. The queries derive their answers from members
 * that are already filled in: LanPlan forms an address or a netmask, and Plan looks up its admin
 * network. None of them changes the plan, whose content is hashed for approval.
 */
#include "corvel-config-core/plan/plan.hpp"

#include "corvel-base/address.hpp"
#include "corvel-config-core/table.hpp"

namespace corvel::config {

CORVEL_RECORD(
    NetworkPlan, SETUP_RULES, doc("One network's resolved layout."),
    FIELD(cidr).doc("The declared CIDR."),
    FIELD(host_private)
        .omit_empty()
        .doc("The network exists only inside the founder host: the datacenter is single-node."),
    FIELD(vlan).doc("802.1Q VLAN id; absent means untagged."),
    FIELD(mtu).doc("Declared MTU; absent means the platform default, 1500."),
    FIELD(gateway).doc("Declared gateway address."),
    FIELD(infra_range).doc("Persistent control-plane service range, inclusive."),
    FIELD(cn_range).doc("Stable range of admitted compute nodes, inclusive."),
    FIELD(join_dhcp_range).doc("Join DHCP range (admin network), inclusive."),
    FIELD(provisionable).doc("Range for instance provisioning, inclusive."),
    FIELD(rendezvous_vip).doc("The rendezvous VIP, when it lives on this network."),
    FIELD(hosts_usable).doc("Usable host addresses in the CIDR."),
    FIELD(infra_count).doc("Addresses in `infra_range`."),
    FIELD(cn_count).doc("Addresses in `cn_range`."),
    FIELD(join_dhcp_count).doc("Addresses in `join_dhcp_range`."),
    FIELD(provisionable_count).doc("Addresses in `provisionable`."));

// The machine and its console have an address each but share one prefix length and one gateway.
CORVEL_RECORD(LanPlan, SETUP_RULES, doc("A single-node datacenter's fixed LAN addresses."),
              FIELD(prefix_len).doc("The prefix length of the LAN."),
              FIELD(gateway).doc("The LAN's default gateway."),
              FIELD(host).doc("The machine's own address."),
              FIELD(console).doc("The console's address."));

// The status is relative: the same declaration is `this-machine` in the plan for its own hardware
// and `pending` in the plan for another node.
CORVEL_ENUM(
    DeclaredNodeStatus, doc("A declared node's standing relative to this plan."),
    MEMBER(ThisMachine, "this-machine").doc("The declaration that this plan resolves."),
    MEMBER(Pending, "pending").doc("Declared but not this machine; it enrols after approval."),
    MEMBER(Unknown, "unknown").catch_all().doc(CATCH_ALL));

// A summary starts out as pending, so the declaration being planned has to be marked as this
// machine explicitly.
CORVEL_RECORD(
    DeclaredNodeSummary, SETUP_RULES,
    doc("One declared node section, summarised for the confirm gate."),
    FIELD(id).doc("The operator-chosen handle from the declaration."),
    FIELD(failure_domain).doc("Shared-fate label."),
    FIELD(eligibility)
        .omit_empty()
        .doc("What this node may do, each written with its name, the catch-all as `unknown`."),
    FIELD(networks).omit_empty().doc("The networks that the declaration binds NICs for."),
    FIELD(status).defaulted().doc(
        "Whether this declaration is the machine being planned or a node still to enrol."),
    FIELD(match_kind).doc("How the declaration would pair to hardware."));

CORVEL_ENUM(
    ImpactAction, doc("What the plan does to an object."),
    MEMBER(Preserved, "preserved").doc("Untouched by convergence."),
    MEMBER(Created, "created").doc("Newly created."),
    MEMBER(Changed, "changed").doc("Modified in place."),
    MEMBER(Destroyed, "destroyed").doc("Removed; blocked without two keys; expected to be empty."),
    MEMBER(DeferredToReboot, "deferred-to-reboot").doc("Takes effect at the next reboot."));

// The action is optional, so an entry that nobody classified stays distinct from Preserved, the
// first value of the enum.
CORVEL_RECORD(ImpactEntry, SETUP_RULES, doc("One impact-manifest entry."),
              FIELD(kind).doc("Object kind, such as pool, zone or service."),
              FIELD(id).doc("Object identifier: pool name, zone alias or UUID, service name."),
              FIELD(action).doc("Classification."),
              FIELD(detail).doc("Human-readable detail, not normative."));

// Findings stay out of `plan_hash`, so a reworded message leaves the hash as it was. The facts
// hash is part of the hashed content, so a plan made from changed facts gets another hash even
// where its other fields agree.
CORVEL_RECORD(
    Plan, SETUP_RULES, doc("A resolved plan for one machine."),
    FIELD(plan_version)
        .doc("Plan format version; a `0.x` version carries no compatibility promise."),
    FIELD(mode).doc(
        "The mode derived from the answers document's shape, when its shape allows one."),
    FIELD(answers_hash).doc("Hash of the canonical answers document that this plan resolves."),
    FIELD(answers_fingerprint).doc("The fingerprint words of that answers document."),
    FIELD(facts_hash)
        .doc("Hash of the canonical facts snapshot resolved against; the value that approval "
             "records bind to re-gate on drift."),
    FIELD(node).doc("This machine's resolution."),
    FIELD(networks).omit_empty().doc("Resolved network layouts (definition form only): the "
                                     "declared addressing plus derived address counts."),
    FIELD(resolvers).omit_empty().doc("DNS resolvers copied from the datacenter definition."),
    FIELD(ntp).omit_empty().doc("NTP servers copied from the datacenter definition."),
    FIELD(console_name)
        .doc("A single-node datacenter's console name: the host of the issuer and console URLs."),
    FIELD(lan).doc("A single-node datacenter's fixed LAN addresses; absent means that the machine "
                   "and its console use DHCP."),
    FIELD(control_plane).doc("Control-plane derivation (genesis definition form only)."),
    FIELD(dorva).doc("The object-storage bootstrap mechanism and durable topology target."),
    FIELD(booter).doc("Booter bootstrap and convergence target."),
    FIELD(clickhouse).doc("The single-node ClickHouse deployment."),
    FIELD(zone_sizes).doc("The size of every control-plane zone (genesis definition form only)."),
    FIELD(dns).doc("External DNS derivation (genesis definition form with a `dns` block only)."),
    FIELD(declared_nodes)
        .omit_empty()
        .doc("Every declared node section, in declaration order (genesis definition form only)."),
    FIELD(impact).omit_empty().doc(
        "The impact manifest: every incumbent or planned object, classified."),
    FIELD(findings).omit_empty().doc(
        "Validation and resolution findings; errors block execution; excluded from `plan_hash`."));

// Gives the machine's own address in the form that NodePlan uses for static addresses; the
// console's is not included. A missing gateway stays missing, and the prefix length is passed on
// unchecked. The designated initialisers must follow the member order of PlannedAddress, so
// reordering that struct stops this from compiling.
PlannedAddress LanPlan::host_address() const {
  return {.ip = host, .prefix_len = prefix_len, .gateway = gateway};
}

std::string LanPlan::netmask() const {
  // The field can hold up to 255, and this keeps 33 and above away from the mask arithmetic.
  if (prefix_len > 32) return Ipv4Addr{}.to_string();
  // The mask depends on the prefix length alone, so a default address fills the other half of the
  // Cidr.
  return Cidr{Ipv4Addr{}, prefix_len}.netmask().to_string();
}

// The result points into this plan's own map. It stays valid while the plan lives and the entry is
// not erased, so do not call this on a temporary plan and keep the pointer. A plan without
// resolved networks gives null, so callers must check.
const NetworkPlan* Plan::admin_network() const {
  // The map compares with the default ordering of std::string, which takes no other key type in a
  // lookup, hence the conversion.
  auto entry = networks.find(std::string(ADMIN_NETWORK));
  return entry == networks.end() ? nullptr : &entry->second;
}

}  // namespace corvel::config
