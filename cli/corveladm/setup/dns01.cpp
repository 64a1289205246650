/*
 * Points the certificate manager at the plan's DNS provider, in a way that can be repeated. The
 * stored credentials are listed first; only when none carries the plan's reference is a token
 * obtained, tried against the provider and stored, in that order. The three settings are then
 * written whether or not the credential was already there. Provider kinds exist in two enums, the
 * plan's and the admin API's, and small helpers turn them into each other or into text.
 */
#include "corveladm/setup/dns01.hpp"

#include <algorithm>

#include "corvel-admin-client/control.hpp"
#include "corvel-admin-client/core.hpp"
#include "corvel-base/environment.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-cli-core/prompt.hpp"
#include "corveld-store/base/dns_provider.hpp"
#include "dns-provider/cloudflare.hpp"
#include "dns-provider/gandi.hpp"

namespace corveladm::setup {
namespace {

using corvel::config::DnsProviderKind;
using corvel::config::DnsProviderPlan;

// The final dot belongs to the match: "_acme-challenge.example.org" has the prefix,
// "_acme-challenge-2.example.org" does not.
constexpr std::string_view ACME_CHALLENGE_PREFIX = "_acme-challenge.";

std::string_view wire_name(DnsProviderKind kind) {
  switch (kind) {
    case DnsProviderKind::Cloudflare:
      return "cloudflare";
    case DnsProviderKind::GandiLivedns:
      return "gandi-livedns";
    case DnsProviderKind::Unknown:
      break;
  }
  return "unknown";
}

// Spells the kinds exactly as the overload for the plan's enum does, because the mismatch message
// in configure_dns01_provider prints one of each side by side.
std::string_view wire_name(admin::DnsProviderKind kind) {
  switch (kind) {
    case admin::DnsProviderKind::Cloudflare:
      return "cloudflare";
    case admin::DnsProviderKind::GandiLivedns:
      return "gandi-livedns";
    case admin::DnsProviderKind::Unknown:
      break;
  }
  return "unknown";
}

/// The plan's kind as the admin API has it; `unknown` is refused before this is asked.
admin::DnsProviderKind api_kind(DnsProviderKind kind) {
  // Anything but Cloudflare becomes Gandi, so a further kind needs a branch of its own here, in
  // token_label and in preflight_dns01_provider.
  return kind == DnsProviderKind::Cloudflare ? admin::DnsProviderKind::Cloudflare
                                             : admin::DnsProviderKind::GandiLivedns;
}

std::string_view token_label(DnsProviderKind kind) {
  return kind == DnsProviderKind::Cloudflare ? "Cloudflare API token" : "Gandi LiveDNS API key";
}

bool blank(std::string_view text) {
  return trim(text).empty();
}

/// The environment's token exactly as set, or else the operator's answer at the terminal.
Result<Secret> obtain_token(const DnsProviderPlan& provider) {
  // A variable that is unset, not valid UTF-8 or only blanks leads to the prompt. Trimming serves
  // the test alone, so blanks around a real token are kept.
  if (auto set = env_var(DNS_PROVIDER_TOKEN_ENV); set && is_valid_utf8(*set) && !blank(*set))
    return Secret(std::move(*set));
  auto typed = TRY(
      prompt_password(fmt::format("{} for zone {}: ", token_label(provider.kind), provider.zone))
          .context("read the DNS provider API token"));
  if (blank(typed.expose())) return fail("DNS provider API token is empty");
  return typed;
}

Result<> write_setting(const Client& client, std::string_view key, const std::string& value) {
  TRY(client.config_update()
          .key(std::string(key))
          .body({.value = record::Value(value)})
          .send()
          .context("set {}", key));
  return {};
}

}  // namespace

Result<> preflight_dns01_provider(const DnsProviderPlan& provider, const dns::SecretString& token) {
  if (provider.kind == DnsProviderKind::Cloudflare)
    return dns::CloudflareProvider(provider.zone, TRY(dns::SecretString::new_(token.reveal())))
        .preflight();
  return TRY(dns::GandiLiveDnsProvider::new_(provider.zone, token)).preflight();
}

Result<> configure_dns01_provider(const Client& client, const DnsProviderPlan& provider,
                                  const Dns01Preflight& preflight) {
  // The reference and the kind are both checked before the first request, so a plan refused here
  // has changed nothing in the control plane.
  if (const auto valid = store::validate_dns_provider_credential_ref(provider.credential); !valid)
    return fail("dns.provider.credential: {}", valid.error().message());
  if (provider.kind == DnsProviderKind::Unknown)
    return fail("dns.provider.kind does not name a supported provider");

  const auto stored =
      TRY(client.dns_provider_credential_list().send().context("list DNS provider credentials"));
  const auto found = std::ranges::find(stored, provider.credential,
                                       &admin::DnsProviderCredentialMetadata::reference);
  // A reference already used for the other provider stops the run instead of being replaced: a
  // plan for gandi-livedns whose reference is stored for cloudflare fails here, before any setting
  // is written.
  if (found != stored.end() && found->provider != api_kind(provider.kind)) {
    return fail("DNS credential {} is configured for {}, not {}", quote(provider.credential),
                wire_name(found->provider), wire_name(provider.kind));
  }
  if (found != stored.end()) {
    // The stored token is neither read nor tested on this path, and the environment variable is
    // not consulted, so setting a new value there does not replace it.
    println("  DNS-01 provider credential {} is already configured", provider.credential);
  } else {
    const auto token = TRY(obtain_token(provider));
    // The trial comes before the create request, so a token that fails it is never stored.
    TRY(preflight(provider, TRY(dns::SecretString::new_(token.expose()))));
    TRY(client.dns_provider_credential_create()
            .body({.api_key = token.expose(),
                   .provider = api_kind(provider.kind),
                   .reference = provider.credential})
            .send()
            .context("store the DNS provider credential"));
    println("  DNS-01 provider credential {} configured", provider.credential);
  }

  // Written only once the credential is known to exist, so the setting does not name a missing
  // one. The three writes are separate requests; if one fails, the earlier ones stay, and a re-run
  // writes them all again.
  TRY(write_setting(client, "dns01.credential_ref", provider.credential));
  TRY(write_setting(client, "dns01.challenge_fqdn", provider.challenge_fqdn));
  TRY(write_setting(client, "dns01.provider_zone", provider.zone));
  println("  DNS-01 challenges publish to {} (zone {})", provider.challenge_fqdn, provider.zone);

  if (!provider.challenge_fqdn.starts_with(ACME_CHALLENGE_PREFIX)) {
    // The message adds its own final dot, so those in the plan's name are dropped first:
    // "acme.example.net." and "acme.example.net" both print as "CNAME acme.example.net.".
    std::string_view alias = provider.challenge_fqdn;
    while (alias.ends_with('.')) alias.remove_suffix(1);
    println(
        "  reminder: the parent zone needs _acme-challenge.<domain>. CNAME {}. — issuance fails "
        "without it",
        alias);
  }
  return {};
}

}  // namespace corveladm::setup
