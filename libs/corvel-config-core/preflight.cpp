/*
 * Attaches documentation and field rules to the four evidence records, and builds the starting
 * evidence from a DNS plan. expected_from_plan fills in what the parent zone must carry and leaves
 * the servers, the check time and the verdict to whoever asks the parent servers. No query is made
 * and no verdict is worked out here, so the passed flags only carry what that caller stored.
 */
#include "corvel-config-core/preflight.hpp"

#include "corvel-config-core/table.hpp"

namespace corvel::config {

CORVEL_RECORD(ExpectedDelegation, SETUP_RULES,
              doc("One NS + glue pair the parent zone must carry: `NS <domain> → fqdn` plus `A "
                  "fqdn → address`."),
              FIELD(label).doc("Host label from the answers, e.g. `ns0`."),
              FIELD(fqdn).doc("The nameserver FQDN the parent's NS record must name."),
              FIELD(address).doc("The glue address, from the plan's external allocation."));

CORVEL_RECORD(GlueRecord, SETUP_RULES, doc("One observed glue record."),
              FIELD(fqdn).doc("The glue owner name (a nameserver FQDN)."),
              FIELD(address).doc("The glue A record's address."));

CORVEL_RECORD(
    ParentServerCheck, SETUP_RULES,
    doc("The result of querying one parent-authoritative server directly (recursion disabled)."),
    FIELD(server).doc("The name of the parent-authoritative server queried."),
    FIELD(queried_address).doc("The address the query actually went to, when resolved."),
    FIELD(observed_ns)
        .omit_empty()
        .doc("NS target FQDNs observed in the referral's authority section."),
    FIELD(observed_glue)
        .omit_empty()
        .doc("Glue records observed in the referral's additional section."),
    FIELD(passed).defaulted().doc(
        "This server's verdict: observed NS and glue cover the expected delegation."),
    FIELD(detail).doc("Failure or anomaly detail (timeout, refused, answer instead of referral, "
                      "...). Not normative."));

CORVEL_RECORD(
    DelegationPreflightEvidence, SETUP_RULES,
    doc("The persisted delegation-preflight evidence document."),
    FIELD(domain).doc("The domain whose delegation is being verified."),
    FIELD(parent_zone).doc("The parent zone whose authoritative servers were queried."),
    FIELD(expected).omit_empty().doc("The delegation the plan requires: one NS + glue pair per "
                                     "nameserver, derived from the answers before install."),
    FIELD(servers).omit_empty().doc("One entry per parent-authoritative server queried."),
    FIELD(checked_at).doc("When the check ran (RFC 3339). Filled by the runner."),
    FIELD(passed).defaulted().doc(
        "Overall verdict: every expected NS + glue pair observed on every reachable parent server, "
        "and at least one server reachable."));

DelegationPreflightEvidence DelegationPreflightEvidence::expected_from_plan(const DnsPlan& dns) {
  // Designated initializers must follow the declaration order of the struct. Members not named
  // here keep their defaults: no servers, no check time and passed false, so a fresh record cannot
  // be taken for a successful check.
  DelegationPreflightEvidence evidence{.domain = dns.domain, .parent_zone = dns.parent_zone};
  for (const auto& nameserver : dns.nameservers) {
    // The values are matched by position to label, fqdn and address. All three are strings, so
    // reordering the struct's fields could still compile and fill the wrong ones. With no
    // nameservers in the plan, the list stays empty.
    evidence.expected.push_back({nameserver.label, nameserver.fqdn, nameserver.address});
  }
  return evidence;
}

}  // namespace corvel::config
