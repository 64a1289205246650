/*
 * Holds the steps that stamp a new claim and judge an existing one, each a function of its own so
 * that callers choose which to run and in what order. The checks look at one aspect of a claim,
 * keep no state and take the time, where they need it, from the caller. None of them looks at a
 * MAC, so that has to be verified separately.
 */
#include "dorva-common/claim_rules.hpp"

#include <cstring>

#include "corvel-base/random.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel::dorva {
namespace {

using enum CapabilityTokenError;

constexpr uint64_t CLOCK_SKEW_SECONDS = 60;

uint64_t random_nonce() {
  uint64_t nonce = 0;
  // The temporary lives until the end of the statement, so its bytes are still there for the copy.
  std::memcpy(&nonce, random_bytes(sizeof nonce).data(), sizeof nonce);
  return nonce;
}

/// "300s", "0.25s".
std::string seconds_text(Duration duration) {
  // Zeros are trimmed before the point, and the point protects those to its left: 300s goes from
  // "300.000000000" to "300." to "300", and 250ms becomes "0.25".
  const auto digits = fmt::format("{}.{:09}", whole_seconds(duration), (duration % 1s).count());
  return fmt::format("{}s", trim_end(trim_end(digits, '0'), '.'));
}

Error ttl_too_long(std::string_view ttl, Duration max) {
  return refuse(TtlTooLong, "TTL {} exceeds maximum {}", ttl, seconds_text(max));
}

}  // namespace

Result<CapabilityClaim> stamped(CapabilityClaim claim, Time now, Duration ttl) {
  const Time end = now + ttl;  // Stops at the last instant that there is.
  // Since the sum is clamped and does not wrap, an overflow shows as a difference shorter than
  // `ttl`.
  if (end - now != ttl) {
    return refuse(TimestampOverflow, "timestamp overflow while building capability token");
  }
  // Each end is cut to whole seconds by itself: 10.2s with a TTL of 0.5s gives 10 to 10, which
  // `check_window` refuses, while 10.9s gives 10 to 11.
  claim.issued_at = TRY(unix_seconds(now));
  claim.expires_at = TRY(unix_seconds(end));
  claim.nonce = random_nonce();
  return claim;
}

Result<> check_version_and_permissions(const CapabilityClaim& claim) {
  if (claim.version != CAPABILITY_VERSION) {
    return refuse(UnsupportedVersion, "unsupported capability token version {}; expected {}",
                  claim.version, CAPABILITY_VERSION);
  }
  // Together with the next test this is `is_valid`, split so that each cause has its own error.
  if (claim.permissions.has_undefined_bits()) {
    return refuse(UndefinedPermissionBits, "unknown capability permission bits: {}",
                  claim.permissions);
  }
  if (claim.permissions.bits == 0) {
    return refuse(NoPermissions, "capability token grants no permissions");
  }
  return {};
}

Result<> check_window(const CapabilityClaim& claim, Duration max) {
  // This must precede the subtraction, which is unsigned and would wrap if the claim expired
  // before it was issued.
  if (claim.expires_at <= claim.issued_at) {
    return refuse(InvalidTimeWindow, "invalid time window: expires_at {} <= issued_at {}",
                  claim.expires_at, claim.issued_at);
  }
  const uint64_t length = claim.expires_at - claim.issued_at;
  if (seconds(length) > max) return ttl_too_long(fmt::format("{}s", length), max);
  return {};
}

// Compares the exact duration, fraction included. Against a maximum of 4h, a TTL of 4h and 1ns
// fails here, although its stamped window can come out as exactly 4h.
Result<> check_ttl(Duration ttl, Duration max) {
  if (ttl > max) return ttl_too_long(seconds_text(ttl), max);
  return {};
}

Result<> check_domain(const CapabilityClaim& claim, CapabilityDomain expected) {
  if (claim.domain == expected) return {};
  return refuse(DomainMismatch, "token domain {}, expected {}", claim.domain, expected);
}

Result<> check_region(const CapabilityClaim& claim, uint16_t expected) {
  if (claim.tenant.region == expected) return {};
  return refuse(RegionMismatch, "token region {}, expected {}", claim.tenant.region, expected);
}

Result<> check_current(const CapabilityClaim& claim, Time now) {
  const uint64_t second = TRY(unix_seconds(now));
  // At second 1000 a claim issued at 1060 passes and one issued at 1061 does not.
  if (claim.issued_at > second + CLOCK_SKEW_SECONDS) {
    return refuse(NotYetValid, "token not yet valid: issued_at {} (now {})", claim.issued_at,
                  second);
  }
  // `second` is rounded down, so a claim that expires at 2000 still holds at 1999.9 and ends at
  // 2000 exactly.
  if (second >= claim.expires_at) {
    return refuse(Expired, "token expired at {} (now {})", claim.expires_at, second);
  }
  return {};
}

Error unrecognised_issuer_key(std::string_view key_id) {
  return refuse(UnrecognisedIssuerKey, "issuer_key_id {} not recognised by this verifier",
                quote(key_id));
}

}  // namespace corvel::dorva
