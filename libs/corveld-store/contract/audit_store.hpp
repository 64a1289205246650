// The records that make a request safe to repeat: a request that carries an idempotency key
// claims its scope, runs once, and completes the record with what it made, so that a repeat
// replays that answer instead of running again. And the audit outbox: the events that audited
// writes filed with their changes, read and drained by the deliverer.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/control/audit_outbox.hpp"
#include "corveld-store/control/idempotency.hpp"

namespace corvel::store {

/// The answer to a claim: the caller now holds the scope, or a live record stands there.
struct IdempotencyClaim {
  struct Claimed {
    Uuid claim_token;
    /// Set only when the claim took over a lapsed one inside that claim's window.
    std::optional<Time> window_started_at;
  };
  /// In flight under another claimant, or completed with the result to replay.
  struct Existing {
    IdempotencyRecord record;
  };
  std::variant<Claimed, Existing> outcome;
};

class AuditStore {
 public:
  virtual ~AuditStore();

  /// Claims `scope` at `now` under a fresh token, unless a record there has not yet expired.
  virtual Result<IdempotencyClaim> claim_idempotency_key(const IdempotencyScope& scope,
                                                         Time now) = 0;

  /// Drops the claimant's record, whatever its state. Refused for a token that no longer holds
  /// the scope.
  virtual Result<> release_idempotency_key(const IdempotencyScope& scope,
                                           const Uuid& claim_token) = 0;

  /// Records what the claimant made and keeps it for repeats for 24 hours from `now`.
  virtual Result<IdempotencyRecord> complete_idempotency_key(const IdempotencyScope& scope,
                                                             const Uuid& claim_token,
                                                             const Uuid& result_id, Time now) = 0;

  /// Removes the records whose time has run out at `now` (`IdempotencyRecord::is_purgeable`)
  /// and gives how many.
  virtual Result<uint64_t> purge_expired_idempotency_keys(Time now) = 0;

  virtual Result<std::optional<AuditOutboxEntry>> get_audit_outbox(const Uuid& id) = 0;

  /// In ascending order of id, after `after` (exclusive; it need not be a stored id), at most
  /// `limit` of them, which counts as 1 when 0 and as 10000 above that.
  virtual Result<std::vector<AuditOutboxEntry>> list_audit_outbox(const std::optional<Uuid>& after,
                                                                  uint64_t limit) = 0;

  /// Removes the entry, if there is one.
  virtual Result<> delete_audit_outbox(const Uuid& id) = 0;
};

}  // namespace corvel::store
