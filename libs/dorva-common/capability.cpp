/*
 * Issues and checks capability tokens, each a claim with a MAC over its encoding. The signer
 * refuses a claim that breaks the rules before it computes the MAC; the verifier encodes the
 * received claim again, checks the MAC and only then compares the claim with what the caller
 * expects. Both sides must therefore encode an equal claim to the same bytes. In between, a token
 * travels as base64 text.
 */
#include "dorva-common/capability.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-crypto/encoding.hpp"
#include "corvel-record/debug.hpp"
#include "corvel-record/table.hpp"
#include "dorva-common/claim_rules.hpp"
#include "dorva-common/compact.hpp"

namespace corvel::dorva {

CORVEL_RECORD(CapabilityToken, FIELD(claim), FIELD(mac).secret());

namespace {

using enum CapabilityTokenError;
using record::to_debug;

// Stops at the first difference, so a token that is wrong in several fields is refused for the
// earliest one, silo before project, user, shard and region.
Result<> check_tenant(const CapabilityClaim& claim, const TenantContext& expected) {
  const auto& found = claim.tenant;
  if (found.silo_id != expected.silo_id) {
    return refuse(SiloMismatch, "token silo {}, expected {}", found.silo_id, expected.silo_id);
  }
  if (found.project_id != expected.project_id) {
    return refuse(ProjectMismatch, "token project {}, expected {}", to_debug(found.project_id),
                  to_debug(expected.project_id));
  }
  if (found.user_id != expected.user_id) {
    return refuse(UserMismatch, "token user {}, expected {}", to_debug(found.user_id),
                  to_debug(expected.user_id));
  }
  if (found.tenant_shard != expected.tenant_shard) {
    return refuse(TenantShardMismatch, "token tenant shard {}, expected {}", found.tenant_shard,
                  expected.tenant_shard);
  }
  return check_region(claim, expected.region);
}

Result<> check_expectation(const CapabilityClaim& claim, const CapabilityExpectation& expected) {
  TRY(check_domain(claim, expected.domain));
  if (claim.resource != expected.resource) {
    return refuse(ResourceMismatch, "token resource {}, expected {}", to_debug(claim.resource),
                  to_debug(expected.resource));
  }
  TRY(check_tenant(claim, expected.tenant));
  // Not an equality test like the others: the grant has to satisfy what is required, and the error
  // shows both sides.
  if (!claim.permissions.satisfy(expected.required)) {
    return refuse(InsufficientPermissions, "token grants {}, need {}", claim.permissions,
                  expected.required);
  }
  return {};
}

}  // namespace

Result<std::string> CapabilityToken::to_header() const {
  return crypto::base64_encode(TRY(encode(*this)));
}

// Only undoes the text form. The MAC is not checked here, so the claim proves nothing until
// verify() has accepted the token.
Result<CapabilityToken> CapabilityToken::from_header(std::string_view text) {
  const auto bytes = crypto::base64_decode(text);
  if (!bytes) return refuse(Serialization, "serialization error: {}", bytes.error());
  return decode<CapabilityToken>(*bytes);
}

Result<CapabilityToken> CapabilitySigner::sign(CapabilityClaim claim) const {
  TRY(check_version_and_permissions(claim));
  TRY(check_window(claim, MAX_CAPABILITY_TTL));

  // The MAC is computed before the claim is moved into the token; the other way round it would
  // cover a moved-from claim.
  const auto mac = key_.mac(TRY(encode(claim)));
  return CapabilityToken{std::move(claim), mac};
}

Result<CapabilityToken> CapabilitySigner::sign_now(std::string issuer_key_id,
                                                   CapabilityDomain domain,
                                                   CapabilityResource resource,
                                                   CapabilityPermissions permissions,
                                                   const TenantContext& tenant, Duration ttl,
                                                   const Clock& clock) const {
  // Checks the ttl before a claim is built from it; sign() then checks the resulting window
  // against the same maximum.
  TRY(check_ttl(ttl, MAX_CAPABILITY_TTL));

  CapabilityClaim claim{
      .issuer_key_id = std::move(issuer_key_id),
      .domain = domain,
      .resource = std::move(resource),
      .permissions = permissions,
      .tenant = tenant,
  };
  return sign(TRY(stamped(std::move(claim), clock.now(), ttl)));
}

std::string CapabilitySigner::to_string() const {
  return fmt::format("CapabilitySigner {{ key: {} }}", key_);
}

CapabilityVerifier CapabilityVerifier::single(CapabilityKey key) {
  return CapabilityVerifier(std::move(key));
}

CapabilityVerifier CapabilityVerifier::multi(KeysById keys) {
  return CapabilityVerifier(std::move(keys));
}

// With a single key the issuer's id is ignored and that key serves for every token. With several,
// an unknown id is an error and there is no fallback key.
Result<CapabilityKey> CapabilityVerifier::key_of(const std::string& issuer_key_id) const {
  const auto* by_id = std::get_if<KeysById>(&keys_);
  if (!by_id) return std::get<CapabilityKey>(keys_);

  const auto found = by_id->find(issuer_key_id);
  if (found == by_id->end()) return unrecognised_issuer_key(issuer_key_id);
  return found->second;
}

// The result points into the token passed in, so that token has to outlive it.
Result<const CapabilityClaim*> CapabilityVerifier::verify(const CapabilityToken& token,
                                                          const CapabilityExpectation& expected,
                                                          Time now) const {
  const auto& claim = token.claim;
  const auto encoding = TRY(encode(claim));
  // Until this succeeds the claim is unproven, and its key id serves only to choose the key. The
  // inner TRY handles the lookup, the outer one the MAC.
  TRY(TRY(key_of(claim.issuer_key_id)).verify(encoding, token.mac));

  TRY(check_version_and_permissions(claim));
  TRY(check_expectation(claim, expected));
  // Time comes last, so an expired token for the wrong resource is reported as a resource
  // mismatch.
  TRY(check_current(claim, now));
  return &claim;
}

std::string CapabilityVerifier::to_string() const {
  const auto* by_id = std::get_if<KeysById>(&keys_);
  if (!by_id) return R"(CapabilityVerifier { mode: "single" })";

  // Lists the ids alone; the keys stay out of the text.
  const auto ids = join(*by_id, ", ", [](const auto& entry) { return quote(entry.first); });
  return fmt::format(R"(CapabilityVerifier {{ mode: "multi", key_ids: [{}] }})", ids);
}

}  // namespace corvel::dorva
