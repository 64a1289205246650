/*
 * Gives the DNS and certificate types of the answers their document form: the keys and names a
 * document uses, which fields have defaults, and the documentation of each. Nested sections stay
 * optional, so a document can ask for a domain without asking for certificates.
 */
#include "corvel-config-core/answers/dns.hpp"

#include "corvel-config-core/table.hpp"

namespace corvel::config {

// A text value and not a record: `parse` and `to_string` must stay exact inverses, so that the
// directory is written back as the operator gave it.
CORVEL_TEXT(
    AcmeDirectory, "a string", AcmeDirectory::parse, &AcmeDirectory::to_string,
    doc("ACME directory: `letsencrypt`, `letsencrypt-staging`, or a literal directory URL."));

// With both defaults in place an `acme` section that gives only a contact stays disabled and
// points at staging; production needs both fields set.
CORVEL_RECORD(
    AcmeSection, SETUP_RULES, doc("ACME certificate policy."),
    FIELD(enabled).defaulted().doc("Whether the certificate manager issues and renews the data "
                                   "center's wildcard certificate during and after bring-up."),
    FIELD(directory).defaulted().doc("Which ACME directory to order against."),
    FIELD(contact).doc("The ACME account contact, a URI such as a `mailto:` address."));

CORVEL_ENUM(DnsProviderKind, doc("A managed DNS provider API."),
            MEMBER(GandiLivedns, "gandi-livedns").doc("Gandi LiveDNS."),
            MEMBER(Cloudflare, "cloudflare").doc("Cloudflare."),
            MEMBER(Unknown, "unknown").catch_all().doc(CATCH_ALL));

// `credential` carries a name and not the token itself, so the token stays out of the document.
CORVEL_RECORD(
    DnsProviderSection, SETUP_RULES,
    doc("The managed DNS provider that answers the ACME DNS-01 challenges."),
    FIELD(kind).doc("Which provider API to publish through."),
    FIELD(zone).doc("The provider-side zone the challenge records are written into."),
    FIELD(credential).doc("The name the provider API token is filed under in the control plane."));

CORVEL_RECORD(
    DnsSection, SETUP_RULES, doc("External DNS and ACME intent."),
    FIELD(domain).doc("The FQDN suffix delegated to this data center; all control-plane public "
                      "names live directly under it."),
    FIELD(nameservers)
        .defaulted()
        .doc("Host labels, under `domain`, that the parent zone's NS records must point at."),
    FIELD(acme).doc("ACME certificate policy."),
    FIELD(provider).doc("The managed DNS provider that publishes the ACME DNS-01 challenges."));

// Refuses no text: whatever is neither of the two names, even an empty string, later counts as a
// URL in `is_url`.
Result<AcmeDirectory> AcmeDirectory::parse(std::string_view text) {
  return AcmeDirectory{std::string(text)};
}

// A label relative to `domain`: with `dc1.example` it stands for `ns0.dc1.example`.
std::vector<std::string> default_nameservers() {
  return {"ns0"};
}

}  // namespace corvel::config
