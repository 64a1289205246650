/*
 * Holds the record tables for the external DNS part of a plan, from the single nameserver up to
 * DnsPlan, which contains the rest. There is no logic here: the values arrive resolved, and the
 * tables give each field its meaning. Two optional parts steer certificate work, since `acme` says
 * whether there is any and `provider` says where challenges are published.
 */
#include "corvel-config-core/plan/dns.hpp"

#include "corvel-config-core/table.hpp"

namespace corvel::config {

// The label and the full name are both kept, so a reader need not join the label to the domain
// again.
CORVEL_RECORD(NameserverAllocation, SETUP_RULES, doc("One external nameserver."),
              FIELD(label).doc("The declared nameserver label."),
              FIELD(fqdn).doc("The nameserver's fully qualified name."),
              FIELD(address).doc("Its address on the external network."));

CORVEL_RECORD(AcmePlan, SETUP_RULES, doc("ACME intent resolved into the plan."),
              FIELD(enabled).doc("Whether the certificate manager issues and renews the wildcard."),
              FIELD(directory).defaulted().doc(
                  "The directory to order against; staging unless the operator chose otherwise."),
              FIELD(contact).doc("ACME account contact."));

// For the domain `dc1.example.com` the challenge name is `_acme-challenge.dc1.example.com`. The
// zone is a separate field because it belongs to the provider's side and need not equal that
// domain.
CORVEL_RECORD(DnsProviderPlan, SETUP_RULES,
              doc("A resolved managed DNS-01 provider; every member is concrete."),
              FIELD(kind).doc("Which provider API publishes the challenge records."),
              FIELD(zone).doc("The provider-side zone the token is scoped to."),
              FIELD(challenge_fqdn)
                  .doc("The TXT name the challenge is published under: `_acme-challenge` prefixed "
                       "to the datacenter domain."),
              FIELD(credential)
                  .doc("The name that the provider API token is filed under in the control plane, "
                       "not the token."));

// For `dc1.example.com` the parent zone is `example.com`, and that is where the delegation must
// appear. A missing provider is a choice with consequences, not a gap: it brings the delegation
// preflight into play.
CORVEL_RECORD(
    DnsPlan, SETUP_RULES, doc("Resolved external DNS intent."),
    FIELD(domain).doc("The FQDN suffix delegated to this datacenter."),
    FIELD(parent_zone)
        .doc("The zone whose authoritative servers must carry the delegation (the domain with its "
             "first label removed)."),
    FIELD(nameservers)
        .omit_empty()
        .doc("One entry per declared nameserver label, in declaration order."),
    FIELD(external_network).doc("The external network the nameserver addresses come from."),
    FIELD(dnsedge0_admin_address)
        .doc("The admin-network address of the DNS edge zone dnsedge0, appended to the genesis "
             "admin allocations."),
    FIELD(acme).doc("ACME intent; absent means DNS without certificate issuance."),
    FIELD(provider).doc(
        "The managed DNS-01 provider, fully resolved; absent means that challenges are published "
        "on the DNS edge's records and the parent-zone delegation preflight applies."));

}  // namespace corvel::config
