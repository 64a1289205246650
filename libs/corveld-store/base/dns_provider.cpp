/*
 * Registers the DNS credential and datasource types with the record layer and checks what is
 * entered for them. DnsProviderSecret::create admits a key, a DnsProviderCredential holds it, and
 * metadata() gives the view that omits it. The reference check and the vendor lookup stand on
 * their own and keep no state.
 */
#include "corveld-store/base/dns_provider.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/table.hpp"

using namespace std::string_view_literals;

namespace corvel::store {

CORVEL_ENUM(
    DnsProviderKind, doc("The managed DNS provider a credential belongs to."),
    MEMBER(GandiLivedns, "gandi-livedns").doc("Gandi LiveDNS. The only implemented provider."),
    MEMBER(Cloudflare, "cloudflare"), MEMBER(Unknown, "unknown").catch_all());

// Passes the type's own debug(), which returns a fixed text, so the debug form does not depend on
// the key.
CORVEL_NEWTYPE(DnsProviderSecret, key, debug_from<DnsProviderSecret, &DnsProviderSecret::debug>);

CORVEL_RECORD(DnsProviderCredentialMetadata,
              doc("The only projection of a credential that crosses the API boundary. "
                  "`updated_at` is what tells an operator a rotation took; there is deliberately "
                  "nothing here derived from the key itself."),
              FIELD(reference), FIELD(provider), FIELD(created_at), FIELD(updated_at));

CORVEL_RECORD(DnsProviderCredential, FIELD(reference), FIELD(provider), FIELD(api_key),
              FIELD(created_at), FIELD(updated_at));

CORVEL_ENUM(CloudinitDatasource,
            doc("Which cloud-init datasource an image is built to consume, sourced from the LUMVEX "
                "manifest tag `org.vesprix:cloudinit_datasource`."),
            MEMBER(Nocloud, "nocloud")
                .doc("NoCloud: the platform builds a 16 MiB cidata seed disk from the "
                     "`cloud-init:*` customer_metadata keys at zone create."),
            MEMBER(Unknown, "unknown")
                .catch_all()
                .doc("Forward compatibility (type-safety rule 5): a tag value this build doesn't "
                     "recognize. Treated like an absent tag."));

Result<DnsProviderSecret> DnsProviderSecret::create(std::string key) {
  // Trimming serves the test alone, and the message does not repeat the key.
  if (trim(key).empty()) return fail("DNS provider API key is empty");
  return DnsProviderSecret{Secret(std::move(key))};
}

DnsProviderCredentialMetadata DnsProviderCredential::metadata() const {
  // Filled by position, so the order must follow the members of DnsProviderCredentialMetadata; the
  // two times swapped would still compile.
  return {reference, provider, created_at, updated_at};
}

Result<> validate_dns_provider_credential_ref(std::string_view reference) {
  constexpr size_t MOST_BYTES = 64;
  // Counts bytes, which equal characters for a reference that also passes the ASCII check below.
  if (reference.empty() || reference.size() > MOST_BYTES)
    return fail("credential reference must be 1..=64 characters");

  const auto allowed = [](char c) { return is_lower(c) || is_digit(c) || "_-./"sv.contains(c); };
  if (!std::ranges::all_of(reference, allowed))
    return fail("credential reference {} contains characters outside [a-z0-9_-./]",
                quote(reference));

  // A slash at either end or a doubled one yields an empty segment, so one test covers all three:
  // a//b splits into a, an empty segment and b. A single dot as a segment passes.
  const auto segments = split(reference, "/");
  if (std::ranges::any_of(segments,
                          [](auto segment) { return segment.empty() || segment == ".."; }))
    return fail(
        "credential reference {} must not begin or end with '/', double a '/', or contain a '..' "
        "segment",
        quote(reference));
  return {};
}

bool is_known_nocloud_vendor(std::string_view vendor) {
  constexpr std::string_view vendors[] = {
      "alma",    "alpine",   "arch",   "centos-stream", "debian",  "fedora", "freebsd", "omnios",
      "openbsd", "opensuse", "oracle", "rocky",         "vesprix", "talos",  "ubuntu"};
  // The comparison is exact, so "Debian" with a capital is not found.
  return std::ranges::find(vendors, vendor) != std::end(vendors);
}

}  // namespace corvel::store
