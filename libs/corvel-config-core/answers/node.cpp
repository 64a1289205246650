/*
 * Gives a declared machine and its hardware bindings their document form, and supplies the small
 * queries other code makes on a node section. The tables accept partial sections, with one
 * exception: `check_binding` is attached to `NicBinding`, so a binding of no kind or of several
 * kinds is refused when read. The vocabularies here each have a catch-all `Unknown` member, which
 * code that switches over them has to handle.
 */
#include "corvel-config-core/answers/node.hpp"

#include <algorithm>

#include "corvel-config-core/table.hpp"

namespace corvel::config {
namespace {

Result<> check_binding(const NicBinding& binding) {
  // Each `has_value` adds 0 or 1, so `mac` together with `aggregate` gives 2. Presence is what
  // counts, so an empty `mac` string is still one kind.
  int kinds = binding.mac.has_value() + binding.select.has_value() + binding.aggregate.has_value();
  // None and several get separate messages, so that the operator knows whether to add a key or
  // remove one.
  if (kinds == 0) return fail("nic binding must set one of `mac`, `select`, or `aggregate`");
  if (kinds > 1) {
    return fail("nic binding sets more than one of `mac`, `select`, `aggregate`; use exactly one");
  }
  return {};
}

}  // namespace

CORVEL_RECORD(MatchSpec, SETUP_RULES,
              doc("Identity-match keys for pairing a declaration to hardware."),
              FIELD(server_uuid).doc("The machine's durable server UUID."),
              FIELD(serial).doc("Chassis serial number."),
              FIELD(mac).doc("The MAC address of one NIC of the machine."));

CORVEL_ENUM(Eligibility, doc("What a node may do."),
            MEMBER(ControlPlane, "control-plane").doc("May hold a control-plane seat."),
            MEMBER(Compute, "compute").doc("May run workloads."),
            MEMBER(Storage, "storage").doc("May serve storage."),
            MEMBER(Unknown, "unknown").catch_all().doc(CATCH_ALL));

CORVEL_ENUM(LinkState, doc("The state that a link must be in."),
            MEMBER(Up, "up").doc("The link is up."), MEMBER(Down, "down").doc("The link is down."),
            MEMBER(Unknown, "unknown").catch_all().doc(CATCH_ALL));

CORVEL_ENUM(Pick, doc("The tie-break of a selector that matches several candidates."),
            MEMBER(First, "first").doc("The first candidate in the defined total order."),
            MEMBER(Unknown, "unknown").catch_all().doc(CATCH_ALL));

CORVEL_ENUM(LacpMode, doc("LACP mode of a link aggregation."),
            MEMBER(Active, "active").doc("LACP active."),
            MEMBER(Passive, "passive").doc("LACP passive."),
            MEMBER(Off, "off").doc("No LACP: a static aggregation."),
            MEMBER(Unknown, "unknown").catch_all().doc(CATCH_ALL));

CORVEL_RECORD(NicSelector, SETUP_RULES,
              doc("The closed set of predicates that choose a NIC from the machine's facts; there "
                  "are no others."),
              FIELD(link).doc("Required link state."),
              FIELD(speed_gbe).doc("Bound on the link speed, in Gb/s."),
              FIELD(pick).doc("Tie-break when several NICs match."));

// No check ties `select` to `members`, so a bond that gives both or neither can still be read. The
// member list keeps its order, so it must not be sorted or turned into a set.
CORVEL_RECORD(AggregateSpec, SETUP_RULES, doc("A link-aggregation binding."),
              FIELD(select).doc("Bond every NIC that this selector matches."),
              FIELD(members).omit_empty().doc(
                  "Bond this explicit list of member MAC addresses, in this order."),
              FIELD(lacp).doc("LACP mode of the bond."));

// A new kind of binding must be added both here and to the sum in `check_binding`, or it would not
// count towards the one allowed.
CORVEL_RECORD(
    NicBinding, SETUP_RULES, one_key, checked_by<check_binding>, expected_as("struct Raw"),
    doc("How one network of the node is bound to hardware: by exactly one of three keys."),
    FIELD(mac).doc("The NIC's MAC address."),
    FIELD(select).doc("Predicates resolved against the machine's facts."),
    FIELD(aggregate).doc("The link aggregation to form or adopt."));

// `nics` and `addresses` are both keyed by network name, so one network's hardware and its static
// address are found under the same key in two maps.
CORVEL_RECORD(
    NodeSection, SETUP_RULES, doc("One declared machine."),
    FIELD(id).doc("Handle chosen by the operator, unique within the document."),
    FIELD(hostname).doc("Operator convenience, never identity."),
    FIELD(match).doc("How this declaration pairs to hardware."),
    FIELD(eligibility).omit_empty().doc("What this node may do."),
    FIELD(failure_domain).doc("Shared-fate label, for example `rack1/pdu-a`."),
    FIELD(nics).omit_empty().doc("Which hardware carries each named network of the document."),
    FIELD(storage).doc("Storage layout intent of the machine."),
    FIELD(addresses).omit_empty().doc("Static IPv4 address of this node's own global zone on that "
                                      "network; the network supplies the prefix and the gateway."));

// An empty list makes the node eligible for nothing, and a role listed twice changes nothing.
bool NodeSection::is_eligible(Eligibility role) const {
  return std::ranges::find(eligibility, role) != eligibility.end();
}

const MatchSpec& NodeSection::match_keys() const {
  // Static, so that the returned reference outlives the call; a plain local would leave it
  // dangling. When `match` is set the reference points into this section instead, and lasts only
  // as long as that value does.
  static const MatchSpec nothing;
  return match ? *match : nothing;
}

// The position is printed as passed: without an `id`, position 2 gives "#2". An `id` that is
// present but empty is still used, giving an empty label.
std::string NodeSection::label(size_t position) const {
  return id ? *id : fmt::format("#{}", position);
}

}  // namespace corvel::config
