/*
 * Implements the two interfaces that `run_rename` uses to reach the identity service.
 * `DuzazadovAdmin` reads and renames the realm through the client it was given, while
 * `HttpNameServed` builds a separate client on the new name and changes nothing. Errors are
 * flattened to text that says which step failed.
 */
#include "corveladm/identity/issuer_adapters.hpp"

#include "corvel-base/unicode.hpp"
#include "duzazadov-client/oidc.hpp"
#include "duzazadov-client/realms.hpp"

namespace corveladm {

Result<RealmView> DuzazadovAdmin::realm(Uuid realm) {
  auto view = client_.realm_view().realm(realm).send();
  if (!view) return fail("read realm {} from duzazadov: {}", realm, view.error().joined());
  return std::move(*view);
}

Result<RealmView> DuzazadovAdmin::rename(Uuid realm, std::string_view issuer_base,
                                         std::optional<uint32_t> grace) {
  // An absent grace is passed on as absent, not as 0, because 0 would retire the old issuer at
  // once.
  const identity::RenameRealmIssuerBody body{.grace_secs = grace,
                                             .issuer_url = std::string(issuer_base)};
  auto view = client_.realm_issuer_rename().realm(realm).body(body).send();
  if (!view)
    return fail("rename realm {} to {}: {}", realm, quote(issuer_base), view.error().joined());
  return std::move(*view);
}

Result<> HttpNameServed::prove_serving(std::string_view base, Uuid realm,
                                       std::string_view current) {
  // The client is based on the new name, so both requests below test that name and not the address
  // in use today.
  const auto client = identity::Client::new_with_client(std::string(base), http_);
  auto discovery = client.openid_configuration().realm(realm).send();
  if (!discovery)
    return fail(
        "{} does not serve realm {}'s discovery document: {}. The new name has to resolve, be "
        "certified, and be answering before the rename, or every token fails the moment the "
        "control plane restarts",
        base, realm, discovery.error().joined());
  const std::string keys_url = fmt::format("{}/realms/{}/jwks", base, realm);
  // Before the rename, a provider may still announce its keys under the current issuer. With base
  // B, realm R and current issuer O/realms/R, both B/realms/R/jwks and O/realms/R/jwks are
  // accepted, by exact comparison.
  if (discovery->jwks_uri != keys_url && discovery->jwks_uri != fmt::format("{}/jwks", current))
    return fail(
        "{} answers for realm {} but publishes its keys at {}, which is neither this realm's "
        "current issuer nor {} itself. That name is served by a different provider",
        base, realm, quote(discovery->jwks_uri), base);
  auto set = client.jwks().realm(realm).send();
  if (!set)
    return fail(
        "{} does not answer: {}. corveld rebuilds its only key source from that URL when it "
        "restarts, so every token would fail",
        keys_url, set.error().joined());
  // Each lookup passes null along, so a body that is no object, lacks "keys" or holds something
  // other than an array there is refused together with an empty array.
  const auto* object = set->as_object();
  const auto* keys = object ? object->find("keys") : nullptr;
  const auto* array = keys ? keys->as_array() : nullptr;
  if (!array || array->empty())
    return fail(
        "{} answers with no keys, so corveld would have nothing to verify against the new name",
        keys_url);
  return {};
}

}  // namespace corveladm
