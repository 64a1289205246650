/*
 * Decides whether the edge server serves the plan's zone, and records the verdict. verify_serving
 * asks the admin address for the zone's SOA until one arrives or time runs out; only after success
 * does it fetch the health document, whose bound addresses settle each nameserver.
 * qualify_dns_serving prints the checks, replaces the serving part of the evidence and returns
 * success or failure. The longer overload takes the probes, with their clock, the evidence file
 * and the streams from its caller, and the shorter one supplies the defaults.
 */
#include "corveladm/setup/dns_serving.hpp"

#include <algorithm>
#include <iostream>

#include "corvel-base/unicode.hpp"
#include "corvel-http/fetch.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "corvel-tls/client.hpp"
#include "corveladm/setup/block_on.hpp"

namespace corveladm::setup {

// A health document without external_bound decodes to an empty list, so each nameserver is then
// reported as not bound instead of the decoding failing.
CORVEL_RECORD(DnsedgeHealth, short_arrays, FIELD(external_bound).defaulted());

namespace {

namespace dns_wire = corvel::dns_wire;

/// A health document is a few fields.
constexpr size_t LARGEST_HEALTH = 64 << 10;

/// One SOA question to the admin interface: its verdict and what it saw.
std::pair<bool, std::string> ask_soa(const ServingProbes& probes, const IpAddr& admin,
                                     const dns_wire::Name& domain) {
  // Recursion is not requested, because the question is what this server itself holds for the
  // zone.
  const auto reply =
      probes.ask({admin, dns_wire::DNS_PORT}, domain, dns_wire::TYPE_SOA, /*recursion=*/false);
  if (!reply) return {false, reply.error().joined()};
  if (!reply->header.rcode.is_no_error())
    return {false, fmt::format("answered {}", reply->header.rcode.to_string())};
  // NoError alone proves nothing, since a reply may carry no answers. The answers are searched
  // because the SOA need not be the first record.
  for (const auto& record : reply->answers) {
    if (const auto* soa = record.soa()) return {true, fmt::format("SOA serial {}", soa->serial)};
  }
  return {false, "NoError without an SOA answer"};
}

Result<DnsedgeHealth> fetch_health(const ServingProbes& probes, const IpAddr& admin) {
  const auto body = TRY(probes.get(dnsedge_health_url(admin.to_string())));
  return corvel::record::from_json<DnsedgeHealth>(body).context("decode health document");
}

}  // namespace

std::string dnsedge_health_url(std::string_view admin_address) {
  return fmt::format("http://{}:{}/v1/health", admin_address, DNSEDGE_HEALTH_PORT);
}

Result<std::string> get_health(const std::string& url) {
  const auto client = corvel::tls::build_bounded_client(
      {.timeout = DNSEDGE_HEALTH_TIMEOUT, .origin = corvel::http::LimitOrigin::Fixed});
  auto reply =
      TRY(client.send({.url = url, .timeout = DNSEDGE_HEALTH_TIMEOUT}).context("GET {}", url));
  // Tested before the body is read, so an error page is not handed on as a health document.
  if (const auto refused = reply.error_for_status(); !refused)
    return refused.error().context("health endpoint returned an error status");
  // The read is given a limit of 64 << 10, or 65536 bytes. Bytes that are not UTF-8 are replaced,
  // not refused.
  return corvel::from_utf8_lossy(TRY(reply.bytes(LARGEST_HEALTH).context("GET {}", url)));
}

std::vector<ServingCheck> verify_serving(const DnsGenesis& dns, const ServingProbes& probes) {
  const auto domain = fqdn(dns.dns.domain);
  // A name or admin address that does not parse becomes a single failed check, as passed starts
  // out false, so the caller prints and records it like any other result.
  if (!domain) return {{.server = dns.dns.domain, .detail = domain.error().message()}};
  const auto admin = IpAddr::parse(dns.admin_address);
  if (!admin)
    return {{.server = dns.admin_address,
             .detail = fmt::format("parsing dnsedge0 admin address: {}", admin.error().message())}};

  Clock& clock = *probes.clock;
  const auto deadline = clock.monotonic() + SERVING_SOA_LIMIT;
  auto [passed, detail] = ask_soa(probes, *admin, *domain);
  // The deadline is looked at only once an attempt has ended.
  while (!passed && clock.monotonic() < deadline) {
    // The pause follows the deadline test, so the last attempt can start late: with a limit of 10
    // s and a pause of 2 s, a failure at 9 s is followed by one more attempt at 11 s.
    clock.sleep(SERVING_SOA_PAUSE);
    std::tie(passed, detail) = ask_soa(probes, *admin, *domain);
  }
  std::vector<ServingCheck> checks{
      {.server = fmt::format("corvel-dnsedge0 admin-network interface @ {}", admin->to_string()),
       .passed = passed,
       .detail = detail}};

  // Without an SOA the health endpoint is not asked. A ready-made error takes its place, and the
  // loop below gives it as the reason for every nameserver.
  const Result<DnsedgeHealth> health =
      passed ? fetch_health(probes, *admin)
             : Result<DnsedgeHealth>(fail("not qualified: the admin-network interface is not "
                                          "serving {}",
                                          dns.dns.domain));
  for (const auto& nameserver : dns.dns.nameservers) {
    ServingCheck check{.server = fmt::format("{} @ {}", nameserver.fqdn, nameserver.address)};
    const auto address = IpAddr::parse(nameserver.address);
    // The health error comes first, so a nameserver address that does not parse is reported only
    // when there is a health document to compare with. Addresses are compared in parsed form, not
    // as text.
    if (!health) {
      check.detail = health.error().joined();
    } else if (!address) {
      check.detail = fmt::format("parsing nameserver address: {}", address.error().message());
    } else if (std::ranges::find(health->external_bound, *address) !=
               health->external_bound.end()) {
      check.passed = true;
      check.detail = "listener bound on dnsedge0";
    } else {
      check.detail = "dnsedge0 reports no listener bound for this address";
    }
    checks.push_back(std::move(check));
  }
  return checks;
}

Result<> qualify_dns_serving(const DnsGenesis& dns, bool force) {
  return qualify_dns_serving(dns, force, ServingProbes{}, EvidenceFile{}, std::cout, std::cerr);
}

Result<> qualify_dns_serving(const DnsGenesis& dns, bool force, const ServingProbes& probes,
                             const EvidenceFile& evidence_file, std::ostream& out,
                             std::ostream& err) {
  write_now(out, fmt::format("== DNS serving qualification: {} ==\n", dns.dns.domain));
  auto checks = block_on([&] { return verify_serving(dns, probes); });
  bool passed = true;
  for (const auto& check : checks) {
    write_now(out, check_line(check.passed, check.server, check.detail));
    passed = passed && check.passed;
  }

  // An earlier record keeps its delegation part. When none can be read, that part is built from
  // the plan alone.
  auto evidence = evidence_file.read().value_or(DnsQualificationEvidence{
      .delegation = corvel::config::DelegationPreflightEvidence::expected_from_plan(dns.dns)});
  // This empties checks, so printing and the working out of passed have to come before it.
  evidence.serving = std::move(checks);
  // A failed write only warns: the verdict rests on the checks, not on the file.
  if (const auto written = evidence_file.write(evidence); !written) {
    write_now(err, fmt::format("warning: could not persist DNS qualification evidence: {}\n",
                               written.error().joined()));
  }

  if (passed) return {};
  // Looked at only after the evidence is written, so a forced run still leaves its failed checks
  // on record.
  if (force) {
    write_now(
        out,
        "WARNING: --force-skip-dns-preflight: proceeding although dnsedge0 is not serving the "
        "zone or has not bound every nameserver address\n");
    return {};
  }
  return fail(
      "corvel-dnsedge0 is not serving {} on its admin-network interface, or has not bound every "
      "nameserver address (see {}); genesis cannot deliver the answers-requested DNS. Inspect the "
      "zone (`svcs -xv site/corvel-dnsedge` inside it, and its health endpoint on the admin "
      "address) and re-run, or pass --force-skip-dns-preflight",
      dns.dns.domain, evidence_file.path.string());
}

}  // namespace corveladm::setup
