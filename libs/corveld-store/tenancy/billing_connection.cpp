/*
 * Describes the billing connection types to the record library, and holds the rules for creating
 * and changing a connection. `BillingSecret::create` checks a key, while `patch_connection` works
 * out the new connection record and is told only whether a key comes with the change. It stores
 * nothing itself: the caller gets a new value or a conflict.
 */
#include "corveld-store/tenancy/billing_connection.hpp"

#include <limits>

#include "corvel-base/text.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

CORVEL_NEWTYPE(BillingSecret, key, debug_from<BillingSecret, &BillingSecret::debug>);

CORVEL_RECORD(BillingCredential, doc("The API key of a silo's billing connection."),
              FIELD(api_key));

CORVEL_ENUM(BillingBackend, doc("The billing service a connection speaks to."),
            MEMBER(Meteroid, "meteroid"));

CORVEL_ENUM(BillingTestStatus,
            doc("The result of the most recent explicit billing-connection probe."),
            MEMBER(Succeeded, "succeeded"), MEMBER(AuthenticationFailed, "authentication-failed"),
            MEMBER(RateLimited, "rate-limited"), MEMBER(Unavailable, "unavailable"),
            MEMBER(InvalidResponse, "invalid-response"), MEMBER(Unknown, "unknown").catch_all());

CORVEL_RECORD(BillingConnectionTest,
              doc("Sanitized result of testing a billing connection. Remote response bodies and "
                  "credentials are never retained."),
              FIELD(status), FIELD(tested_at), FIELD(latency_millis),
              FIELD(configuration_generation));

CORVEL_RECORD(BillingConnection,
              doc("How the control plane reaches a silo's billing service. The API key is stored "
                  "apart, in the silo's `BillingCredential`."),
              FIELD(backend), FIELD(endpoint), FIELD(enabled), FIELD(configuration_generation),
              FIELD(created_at), FIELD(updated_at), FIELD(credential_updated_at), FIELD(last_test));

CORVEL_RECORD(ResolvedBillingConnection, FIELD(connection), FIELD(credential));

// Trimming serves only the test for emptiness. A key with spaces around it is kept exactly as
// given.
Result<BillingSecret> BillingSecret::create(std::string key) {
  if (trim(key).empty()) return fail("billing API key is empty");
  return BillingSecret{Secret(std::move(key))};
}

// A null `stored` means that the silo has no connection yet, and then both endpoint and key are
// required.
Result<BillingConnection> patch_connection(const BillingConnection* stored,
                                           const std::optional<std::string>& endpoint, bool new_key,
                                           Time now) {
  if (!stored) {
    if (!endpoint || !new_key) {
      return conflict("new billing connection requires endpoint and API key");
    }
    return BillingConnection{
        .endpoint = *endpoint, .created_at = now, .updated_at = now, .credential_updated_at = now};
  }
  // Without this rule the key already stored would be used with a different endpoint. Sending the
  // same endpoint again without a key is allowed.
  if (endpoint && !new_key && *endpoint != stored->endpoint) {
    return conflict("changing the billing endpoint requires a new API key");
  }
  BillingConnection patched = *stored;
  if (endpoint) patched.endpoint = *endpoint;
  // Every accepted patch raises the generation, even one that changes no value. At the largest
  // `uint64_t` it stays put, since wrapping to 0 would make a newer configuration look older.
  if (patched.configuration_generation != std::numeric_limits<uint64_t>::max()) {
    ++patched.configuration_generation;
  }
  patched.updated_at = now;
  if (new_key) patched.credential_updated_at = now;
  // The last test was of the configuration before this patch, so its result no longer applies.
  patched.last_test.reset();
  return patched;
}

}  // namespace corvel::store
