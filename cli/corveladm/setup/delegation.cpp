/*
 * Compares the delegation that the parent zone's servers publish with the one the plan expects.
 * The configured resolver is used only to find those servers and their addresses; the delegation
 * itself is read from each server directly. What goes wrong with one server becomes a failed check
 * in the evidence, while an error result is kept for a preflight that could not start. The gate
 * picks the resolver, prints and stores the evidence, and only then decides whether the run may go
 * on. Queries go through a function argument, so the same logic runs without a network.
 */
#include "corveladm/setup/delegation.hpp"

#include <algorithm>
#include <iostream>

#include "corvel-base/file.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corveladm/setup/block_on.hpp"
#include "corveladm/setup/discovery.hpp"

namespace corveladm::setup {
namespace {

namespace dns_wire = corvel::dns_wire;
using corvel::config::DelegationPreflightEvidence;
using corvel::config::ParentServerCheck;

/// How a received name is compared: without its final dots, in lower case.
std::string observed(const dns_wire::Name& name) {
  // DNS names compare without regard to case, and a final dot only marks the root:
  // "NS1.Example.COM." becomes "ns1.example.com".
  std::string text = name.to_string();
  while (!text.empty() && text.back() == '.') text.pop_back();
  return ascii_lower(text);
}

std::string quoted_list(const std::vector<std::string>& names) {
  std::vector<std::string> quoted;
  for (const auto& name : names) quoted.push_back(quote(name));
  return fmt::format("[{}]", join(quoted, ", "));
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::ranges::find(list, item) != list.end();
}

/// The IPv4 addresses of the A records that the resolver answers for `name`.
Result<std::vector<Ipv4Addr>> resolve_a(const DnsAsk& ask, const IpAddr& resolver,
                                        const dns_wire::Name& name) {
  // Recursion is asked for because the resolver has to find the address elsewhere.
  const auto reply =
      TRY(ask({resolver, dns_wire::DNS_PORT}, name, dns_wire::TYPE_A, /*recursion_desired=*/true));
  std::vector<Ipv4Addr> addresses;
  for (const auto& record : reply.answers) {
    // Records of other types, such as a CNAME in the chain, are passed over. An answer without A
    // records gives an empty list, not an error.
    if (const auto* address = record.a()) addresses.push_back(*address);
  }
  return addresses;
}

// Returns a check and never an error, so that one broken server cannot hide the results of the
// others. Each early return explains itself in `detail`, and `passed` is assigned only once the
// whole comparison has been made.
ParentServerCheck check_parent_server(const DnsAsk& ask, const IpAddr& resolver,
                                      const dns_wire::Name& server, const dns_wire::Name& domain,
                                      const DelegationPreflightEvidence& evidence,
                                      const std::vector<std::string>& expected) {
  ParentServerCheck check{.server = server.to_string()};
  const auto addresses = resolve_a(ask, resolver, server);
  if (!addresses) {
    check.detail = fmt::format("resolving parent server address: {}", addresses.error().joined());
    return check;
  }
  if (addresses->empty()) {
    check.detail = "parent server name resolved to no addresses";
    return check;
  }
  // Only the first IPv4 address is queried, and it is recorded so that the evidence shows which
  // machine answered.
  const Ipv4Addr address = addresses->front();
  check.queried_address = address.to_string();
  // Recursion is off because the question is what this server itself publishes, not what it could
  // learn from others.
  const auto reply = ask({address, dns_wire::DNS_PORT}, domain, dns_wire::TYPE_NS,
                         /*recursion_desired=*/false);
  if (!reply) {
    check.detail = fmt::format("querying parent server directly: {}", reply.error().joined());
    return check;
  }
  if (!reply->header.rcode.is_no_error()) {
    check.detail = fmt::format("parent server answered {}", reply->header.rcode.to_string());
    return check;
  }

  // A parent normally returns a delegation as a referral, with the NS records in the authority
  // section. A server that also holds the child zone puts them in the answer section, so both are
  // read.
  for (const auto* section : {&reply->answers, &reply->authority}) {
    for (const auto& record : *section) {
      if (const auto* target = record.ns()) check.observed_ns.push_back(observed(*target));
    }
  }
  // Sorting comes first because `unique` removes only neighbouring duplicates; the same name may
  // occur in both sections.
  std::ranges::sort(check.observed_ns);
  check.observed_ns.erase(std::ranges::unique(check.observed_ns).begin(), check.observed_ns.end());
  for (const auto& record : reply->additional) {
    if (const auto* glue = record.a())
      check.observed_glue.push_back({.fqdn = observed(record.name), .address = glue->to_string()});
  }

  // The sets must match in both directions. With ns1 and ns2 expected and ns2 and ns3 observed,
  // ns1 is missing and ns3 is unexpected, and both are reported.
  std::vector<std::string> missing;
  for (const auto& name : expected) {
    if (!contains(check.observed_ns, name)) missing.push_back(name);
  }
  std::vector<std::string> unexpected;
  for (const auto& name : check.observed_ns) {
    if (!contains(expected, name)) unexpected.push_back(name);
  }
  std::vector<std::string> problems;
  if (!missing.empty()) problems.push_back("missing NS: " + quoted_list(missing));
  if (!unexpected.empty()) problems.push_back("unexpected NS: " + quoted_list(unexpected));
  // `expected[i]` is the lower-case form of `evidence.expected[i].fqdn`, so the two lists must
  // keep the same order and length.
  for (size_t i = 0; i < evidence.expected.size(); ++i) {
    const auto& want = evidence.expected[i];
    const auto glue =
        std::ranges::find(check.observed_glue, expected[i], &corvel::config::GlueRecord::fqdn);
    // Glue that the server did not send is no problem here; only an address that differs from the
    // plan is. When a name has several glue records, the first one is compared.
    if (glue != check.observed_glue.end() && glue->address != want.address)
      problems.push_back(
          fmt::format("{} glue {} != expected {}", want.fqdn, glue->address, want.address));
  }
  check.passed = problems.empty();
  if (!problems.empty()) check.detail = join(problems, "; ");
  return check;
}

}  // namespace

DnsAsk udp_dns() {
  return [](const dns_wire::SocketAddress& server, const dns_wire::Name& name, uint16_t type,
            bool recursion_desired) {
    return dns_wire::query_udp(server, name, type, recursion_desired);
  };
}

Result<DelegationPreflightEvidence> delegation_preflight(const corvel::config::DnsPlan& dns,
                                                         const IpAddr& resolver, const DnsAsk& ask,
                                                         const Clock& clock) {
  auto evidence = DelegationPreflightEvidence::expected_from_plan(dns);
  evidence.checked_at = clock.now().to_rfc3339();
  // Stays false on the early returns below, which hand back evidence of a failed preflight instead
  // of an error.
  evidence.passed = false;
  if (!dns.parent_zone) {
    evidence.servers.push_back({.server = "-", .detail = "the domain has no parent zone to check"});
    return evidence;
  }
  const auto domain = TRY(fqdn(dns.domain));
  const auto parent = TRY(fqdn(*dns.parent_zone));

  const auto listed = TRY(ask({resolver, dns_wire::DNS_PORT}, parent, dns_wire::TYPE_NS, true)
                              .context("discovering NS of parent zone {}", *dns.parent_zone));
  std::vector<dns_wire::Name> servers;
  for (const auto& record : listed.answers) {
    if (const auto* target = record.ns()) servers.push_back(*target);
  }
  // Without this return the loop below would have nothing to check, and `all_passed` would remain
  // true for a parent whose servers were never found.
  if (servers.empty()) {
    evidence.servers.push_back(
        {.server = *dns.parent_zone,
         .queried_address = resolver.to_string(),
         .detail = fmt::format("resolver {} returned no NS records for the parent zone",
                               resolver.to_string())});
    return evidence;
  }

  // Lower case to match the observed names. Final dots are not removed here, so the plan's names
  // have to come without them.
  std::vector<std::string> expected;
  for (const auto& delegation : evidence.expected) expected.push_back(ascii_lower(delegation.fqdn));
  bool all_passed = true;
  // A failure does not end the loop: the evidence gets an entry for each server, and a single
  // failed one fails the whole preflight.
  for (const auto& server : servers) {
    auto check = check_parent_server(ask, resolver, server, domain, evidence, expected);
    all_passed = all_passed && check.passed;
    evidence.servers.push_back(std::move(check));
  }
  evidence.passed = all_passed;
  return evidence;
}

Result<DelegationPreflightEvidence> delegation_preflight(const corvel::config::DnsPlan& dns,
                                                         const IpAddr& resolver) {
  return delegation_preflight(dns, resolver, udp_dns(), system_clock());
}

Result<> run_delegation_preflight_gate(const DnsGenesis& dns,
                                       const std::vector<std::string>& resolvers, bool force) {
  return run_delegation_preflight_gate(dns, resolvers, force, udp_dns(), EvidenceFile{}, std::cout,
                                       std::cerr);
}

Result<> run_delegation_preflight_gate(const DnsGenesis& dns,
                                       const std::vector<std::string>& resolvers, bool force,
                                       const DnsAsk& ask, const EvidenceFile& evidence_file,
                                       std::ostream& out, std::ostream& err) {
  // This comes before the search for a resolver, so a zone with a provider needs none. No query is
  // sent and no evidence is written.
  if (const auto& provider = dns.dns.provider) {
    write_now(out,
              fmt::format("== DNS delegation preflight: skipped ({} is authoritative for {}) ==\n",
                          provider->kind, provider->zone));
    return {};
  }

  std::optional<std::string> resolver_text;
  if (!resolvers.empty()) {
    resolver_text = resolvers.front();
  } else if (const auto conf = corvel::read_file("/etc/resolv.conf")) {
    // May still be empty, when the file has no usable nameserver line; the test below covers that
    // and an unreadable file alike.
    resolver_text = resolver_in(*conf);
  }
  if (!resolver_text)
    return fail(
        "the DNS delegation preflight needs a resolver to discover the parent zone's servers "
        "(declare `resolvers` in the answers)");
  const auto resolver =
      TRY(IpAddr::parse(*resolver_text).context("parsing resolver address `{}`", *resolver_text));

  write_now(out, fmt::format("== DNS delegation preflight: {} (parent {}) ==\n", dns.dns.domain,
                             dns.dns.parent_zone.value_or("-")));
  const auto delegation = TRY(block_on([&] {
                                return delegation_preflight(dns.dns, resolver, ask, system_clock());
                              }).context("run the delegation preflight"));
  for (const auto& check : delegation.servers)
    write_now(out, check_line(check.passed, check.server, check.detail));

  // Written before the verdict, so that a refused run also leaves its evidence behind. A failed
  // write is only a warning and does not change the outcome.
  if (const auto written = evidence_file.write({.delegation = delegation}); written) {
    write_now(out, fmt::format("  evidence: {}\n", evidence_file.path.string()));
  } else {
    write_now(err, fmt::format("warning: could not persist DNS preflight evidence: {}\n",
                               written.error().joined()));
  }

  if (delegation.passed) return {};
  // Force overrides only a completed preflight that did not pass. A missing or malformed resolver,
  // or a failed query for the parent's servers, has already returned an error above.
  if (force) {
    write_now(
        out,
        "WARNING: --force-skip-dns-preflight: proceeding past a failed delegation preflight; "
        "DNS and certificate issuance WILL fail until the parent delegation matches the plan\n");
    return {};
  }
  return fail(
      "the parent zone's delegation does not match the plan (see the checks above and {}). "
      "Create/fix the NS + glue records shown in the plan preview, wait for them to propagate, "
      "and re-run — or pass --force-skip-dns-preflight if you know they are still propagating",
      evidence_file.path.string());
}

}  // namespace corveladm::setup
