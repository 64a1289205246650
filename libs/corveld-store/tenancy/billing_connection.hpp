// A silo's link to the outside billing service, and the API key that authenticates the control
// plane to it. The key is stored apart from the connection, so that a connection can be read,
// listed and logged freely; the key's own debug form is a fixed mask, so that the credential and
// the resolved pair can be logged too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corvel-base/result.hpp"
#include "corvel-base/secret.hpp"
#include "corvel-base/time.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

/// A billing API key, held exactly as given. Its JSON form is the key's text.
struct BillingSecret {
  Secret key;

  /// Refuses a key that is empty or only white space; keeps surrounding blanks otherwise.
  static Result<BillingSecret> create(std::string key);
  std::string debug() const { return "BillingSecret([REDACTED])"; }
  CORVEL_DESCRIBED;
};

struct BillingCredential {
  BillingSecret api_key;
  CORVEL_DESCRIBED;
};

enum class BillingBackend { Meteroid };
CORVEL_DESCRIBED_ENUM(BillingBackend);

enum class BillingTestStatus {
  Succeeded,
  AuthenticationFailed,
  RateLimited,
  Unavailable,
  InvalidResponse,
  Unknown
};
CORVEL_DESCRIBED_ENUM(BillingTestStatus);

/// The outcome of one probe. Response bodies and credentials are never kept: the status is the
/// only account of what the service answered.
struct BillingConnectionTest {
  BillingTestStatus status = BillingTestStatus::Unknown;
  Time tested_at;
  uint64_t latency_millis = 0;
  uint64_t configuration_generation = 0;  ///< of the connection that was probed
  CORVEL_DESCRIBED;
};

struct BillingConnection {
  BillingBackend backend = BillingBackend::Meteroid;
  std::string endpoint;
  bool enabled = false;
  uint64_t configuration_generation = 1;
  Time created_at;
  Time updated_at;
  Time credential_updated_at;
  std::optional<BillingConnectionTest> last_test;
  CORVEL_DESCRIBED;
};

/// What the store hands out when a caller must talk to the service.
struct ResolvedBillingConnection {
  BillingConnection connection;
  BillingCredential credential;
  CORVEL_DESCRIBED;
};

/// The connection after a patch at `now` of `endpoint`, with a new key when `new_key`: a new one
/// needs both, disabled at generation 1; a stored one keeps its endpoint unless given, raises its
/// generation (stopping at the largest) and drops its last test, and moves to another endpoint
/// only with a new key.
Result<BillingConnection> patch_connection(const BillingConnection* stored,
                                           const std::optional<std::string>& endpoint, bool new_key,
                                           Time now);

}  // namespace corvel::store
