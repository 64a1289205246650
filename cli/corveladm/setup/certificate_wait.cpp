/*
 * Polls the control plane until it holds the wildcard bundle or time runs out. The gate decides
 * whether ACME asks for a wait at all and what a failure means; the endpoint overload supplies an
 * authenticated client, and the client overload runs the loop. Taking the clock as a parameter
 * lets that loop run without real waiting.
 */
#include "corveladm/setup/certificate_wait.hpp"

#include "corvel-admin-client/core.hpp"
#include "corvel-cli-core/print.hpp"
#include "corveladm/session/session.hpp"

namespace corveladm::setup {
namespace {

// No status, a status without an error, and a status with one give three texts, such as "attempt 3
// failed: timeout". The count is part of the text, so a repeated error with a higher count still
// prints as a change.
std::string issuance_condition(const std::optional<admin::CertIssuanceStatus>& issuance) {
  if (!issuance) return "waiting for the first issuance attempt";
  if (!issuance->last_error) return "issuance in progress";
  return fmt::format("attempt {} failed: {}", issuance->consecutive_failures,
                     *issuance->last_error);
}

}  // namespace

Result<WildcardBundle> wait_for_certificate(const Client& client, std::string_view domain,
                                            Clock& clock) {
  // For the domain "dc.example" the names are "*.dc.example" and "dc.example"; a wildcard does not
  // cover the apex itself.
  const admin::EnsureCertificateRequest request{
      .names = {fmt::format("*.{}", domain), std::string(domain)}};
  // Monotonic time keeps the limit right if the wall clock is adjusted during the wait.
  const auto deadline = clock.monotonic() + CERTIFICATE_WAIT_LIMIT;
  std::string shown;

  while (true) {
    const auto reply = TRY(client.certificate_ensure().body(request).send().context(
        "call POST /v1/certificates/ensure"));
    if (reply.bundle)
      return WildcardBundle{reply.bundle->version, reply.bundle->not_after.to_rfc3339()};

    if (auto condition = issuance_condition(reply.issuance); condition != shown) {
      println("  ...  {}", condition);
      shown = std::move(condition);
    }
    // Tested before sleeping: at 594 seconds one more pause still fits, while at 595 the next ask
    // would fall on the limit, so the wait ends.
    if (clock.monotonic() + CERTIFICATE_POLL_PAUSE >= deadline) {
      // Null without a status, and pointing to an empty optional when no error is recorded; both
      // cases end in the fallback text.
      const auto* last = reply.issuance ? &reply.issuance->last_error : nullptr;
      return fail("no wildcard bundle for {} within {}s (last: {})", domain,
                  CERTIFICATE_WAIT_LIMIT.count(),
                  last && *last ? **last : std::string("no issuance attempt completed"));
    }
    clock.sleep(CERTIFICATE_POLL_PAUSE);
  }
}

Result<WildcardBundle> wait_for_certificate(const std::string& endpoint, std::string_view domain) {
  // The session holds the local relay, if it started one, until the wait ends.
  const auto session = TRY(Session::resolve({.endpoint = endpoint})
                               .context("resolve the authenticated post-pivot corveladm session"));
  return wait_for_certificate(TRY(session.client()), domain, system_clock());
}

Result<> await_first_certificate(const std::string& endpoint, const DnsGenesis& dns, bool force) {
  if (!dns.dns.acme || !dns.dns.acme->enabled) return {};
  const auto& domain = dns.dns.domain;
  println("== certificate issuance gate: {} ==", domain);

  auto bundle = wait_for_certificate(endpoint, domain);
  if (bundle) {
    println("  ok   wildcard bundle v{} (notAfter {})", bundle->version, bundle->not_after);
    return {};
  }
  if (!force) {
    return std::move(bundle)
        .context(
            "the answers enable ACME, so genesis requires the wildcard bundle (requested means "
            "required, §9); inspect the issuance status (`GET /v1/certificates`) and re-run, or "
            "pass --force-skip-cert-gate to bring the cluster up without TLS")
        .error();
  }
  println(
      "WARNING: --force-skip-cert-gate: proceeding without the answers-requested certificates "
      "({}); the certificate reconciler keeps retrying — watch GET /v1/certificates",
      bundle.error().joined());
  return {};
}

}  // namespace corveladm::setup
