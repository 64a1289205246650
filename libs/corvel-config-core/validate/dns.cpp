// The `dns` section: complete in itself, and coherent with the networks and the nodes.

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-core/answers/paths.hpp"
#include "corvel-config-core/answers/values.hpp"
#include "corvel-config-core/codes.hpp"
#include "corvel-config-core/validate/checks.hpp"
#include "corvel-config-core/validate/sightings.hpp"

namespace corvel::config {
namespace {

Pointer dns_path() {
  return datacenter_path() / "dns";
}

// A missing domain and a malformed one share a code and differ in message. The dot is required
// because the name must sit under a parent zone: `east` is a valid hostname but is refused.
void check_domain(const std::optional<std::string>& domain, Findings& findings) {
  auto path = dns_path() / "domain";
  if (!domain) {
    findings.add(
        codes::DNS_DOMAIN_INVALID, path,
        "dns is configured but no domain is declared; the delegated FQDN suffix is required");
  } else if (!is_valid_hostname(*domain) || !domain->contains('.')) {
    findings.add(codes::DNS_DOMAIN_INVALID, path, "{} is not a valid FQDN under a parent zone",
                 quote(*domain));
  }
}

// An empty list is reported at the list itself and a bad label at its index, so a caller can point
// to the exact entry.
void check_nameservers(const std::vector<std::string>& labels, Findings& findings) {
  auto path = dns_path() / "nameservers";
  if (labels.empty()) {
    findings.add(codes::DNS_NAMESERVER_INVALID, path,
                 "at least one nameserver host label is required (the parent zone's NS records "
                 "must point somewhere)");
  }

  // Nothing else fills this, so the lookup in the loop also records the label. Labels that fail
  // the syntax check never reach it and cannot count as an earlier declaration. The views borrow
  // from `labels`, which outlives them.
  Sightings<std::string_view> accepted;
  for (size_t i = 0; i < labels.size(); ++i) {
    if (!is_valid_host_label(labels[i])) {
      findings.add(codes::DNS_NAMESERVER_INVALID, path / i,
                   "{} is not a valid single host label under the domain", quote(labels[i]));
    } else if (auto earlier = accepted.latest_before(labels[i], i)) {
      findings.add(codes::DNS_NAMESERVER_INVALID, path / i,
                   "nameserver label {} already declared at index {}", quote(labels[i]), *earlier);
    }
  }
}

// Looks for somewhere to put the nameservers, then for a node that can reach it. Only the first
// suitable network in the map's order is considered, so a NIC on a second one does not satisfy the
// check.
void check_external_network(const Answers& answers, Findings& findings) {
  const auto& networks = answers.definition().networks;
  auto external = std::ranges::find_if(networks, [](const auto& entry) {
    return entry.first != ADMIN_NETWORK && entry.second.infra_range;
  });
  if (external == networks.end()) {
    return findings.add(codes::DNS_NO_EXTERNAL_NETWORK, dns_path(),
                        "dns is configured but no non-admin network declares an infra_range; "
                        "nowhere to allocate the nameserver addresses");
  }

  const std::string& name = external->first;
  bool has_candidates = false;
  for (const auto& node : answers.nodes) {
    if (!node.is_eligible(Eligibility::ControlPlane)) continue;
    // One eligible node with a NIC on the network is enough, whatever the others lack.
    if (node.nics.contains(name)) return;
    has_candidates = true;
  }
  // With no eligible node there is nobody to ask for a NIC, so nothing is reported here.
  if (has_candidates) {
    findings.add(
        codes::DNS_EXTERNAL_NIC_UNBOUND, nodes_path(),
        "dns is configured on network {} but no control-plane-eligible node binds a NIC to it; "
        "declare nics.{} on the founder so dnsedge0's external VNIC has somewhere to attach",
        quote(name), name);
  }
}

void check_acme_directory(const AcmeDirectory& directory, Findings& findings) {
  if (!directory.is_url()) return;
  for (std::string_view scheme : {"https://", "http://"}) {
    if (directory.text.starts_with(scheme) && directory.text != scheme) return;
  }
  findings.add(codes::DNS_ACME_DIRECTORY_UNKNOWN, dns_path() / "acme" / "directory",
               "{} is neither `letsencrypt`, `letsencrypt-staging`, nor an http(s) directory URL",
               quote(directory.text));
}

// An unknown kind does not end the check, so a zone mismatch is reported as well.
void check_provider(const DnsSection& dns, const DnsProviderSection& provider, Findings& findings) {
  auto path = dns_path() / "provider";
  if (provider.kind == DnsProviderKind::Unknown) {
    findings.add(codes::DNS_PROVIDER_KIND_UNKNOWN, path / "kind",
                 "dns.provider.kind does not name a provider this build supports (`gandi-livedns`, "
                 "`cloudflare`)");
  }
  // The comparison needs both names; an absent domain has already been reported by `check_domain`.
  if (!dns.domain || !provider.zone) return;

  auto domain = trim_end(*dns.domain, '.');
  auto zone = trim_end(*provider.zone, '.');
  // The added dot makes the match start at a label. For zone `example.com`, `east.example.com` is
  // inside, but `myexample.com` is not, though its text ends the same way.
  if (domain == zone || domain.ends_with(fmt::format(".{}", zone))) return;
  findings.add(codes::DNS_PROVIDER_ZONE_MISMATCH, path / "zone",
               "dns.domain {} is not inside dns.provider.zone {}; the provider token is scoped to "
               "the zone, so publishing the challenge record would be refused",
               quote(domain), quote(zone));
}

}  // namespace

// Each check runs whatever the earlier ones found, so one pass gives all the faults. Their order
// is the order of the findings, which the tests compare exactly.
void check_dns(const Answers& answers, Findings& findings) {
  const auto& dns = answers.definition().dns;
  if (!dns) return;

  check_domain(dns->domain, findings);
  check_nameservers(dns->nameservers, findings);
  check_external_network(answers, findings);
  if (dns->acme) check_acme_directory(dns->acme->directory, findings);
  if (dns->provider) check_provider(*dns, *dns->provider, findings);
}

}  // namespace corvel::config
