// Capability tokens: short-lived grants that one holder of a shared key mints and another, the
// storage daemon, checks. Signers and verifiers are immutable and may be shared between threads.
// Every failure carries a `CapabilityTokenError`.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "corvel-base/clock.hpp"
#include "dorva-common/claim.hpp"
#include "dorva-common/key.hpp"
#include "dorva-common/token_error.hpp"

namespace corvel::dorva {

inline constexpr std::string_view CAPABILITY_HEADER = "x-dorva-capability";
inline constexpr Duration MAX_CAPABILITY_TTL = 4h;

struct CapabilityToken {
  CapabilityClaim claim;
  /// HMAC-SHA256 over the compact encoding of the claim.
  Bytes32 mac{};

  /// The value of `CAPABILITY_HEADER`: the compact encoding in base64. Reading verifies nothing.
  Result<std::string> to_header() const;
  static Result<CapabilityToken> from_header(std::string_view text);

  CORVEL_DESCRIBED;
};

class CapabilitySigner {
 public:
  explicit CapabilitySigner(CapabilityKey key) : key_(std::move(key)) {}

  Result<CapabilityToken> sign(CapabilityClaim claim) const;

  /// Signs a claim that holds from the current second for `ttl`.
  Result<CapabilityToken> sign_now(std::string issuer_key_id, CapabilityDomain domain,
                                   CapabilityResource resource, CapabilityPermissions permissions,
                                   const TenantContext& tenant, Duration ttl,
                                   const Clock& clock = system_clock()) const;

  std::string to_string() const;

 private:
  CapabilityKey key_;
};

/// What one request requires of a token. All but the permissions must be equal.
struct CapabilityExpectation {
  CapabilityResource resource;
  TenantContext tenant;
  CapabilityPermissions required;
  CapabilityDomain domain;
};

class CapabilityVerifier {
 public:
  using KeysById = std::map<std::string, CapabilityKey>;

  /// Checks every token with this key, whatever issuer it names.
  static CapabilityVerifier single(CapabilityKey key);
  /// Checks a token with the key that its `issuer_key_id` names.
  static CapabilityVerifier multi(KeysById keys);

  /// The token's claim, if it is genuine, current and what is expected. Nothing in the claim is
  /// judged before its MAC.
  Result<const CapabilityClaim*> verify(const CapabilityToken& token,
                                        const CapabilityExpectation& expected, Time now) const;

  /// Shows the mode and the key ids.
  std::string to_string() const;

 private:
  using Keys = std::variant<CapabilityKey, KeysById>;

  explicit CapabilityVerifier(Keys keys) : keys_(std::move(keys)) {}
  Result<CapabilityKey> key_of(const std::string& issuer_key_id) const;

  Keys keys_;
};

}  // namespace corvel::dorva
