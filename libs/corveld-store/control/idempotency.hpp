// Idempotency keys: the record a key's first request claims and later completes, so that a
// repeat of the request gets the first one's result. A claim is a lease of 15 minutes; a key's
// window is 24 hours from its first claim, and taking over a lapsed claim never extends it.
#pragma once

#include <optional>
#include <string>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/one_of.hpp"

namespace corvel::store {

inline constexpr int64_t IDEMPOTENCY_LEASE_SECS = 900;
inline constexpr int64_t IDEMPOTENCY_WINDOW_SECS = 86'400;

/// The operations a key can protect.
enum class IdempotentOperation {
  InstanceCreate,
  PackageUpdate,
  SandboxCreate,
  FilesystemCreate,
  SystemInstanceCreate,
  SandboxRestore,
};
CORVEL_DESCRIBED_ENUM(IdempotentOperation);

/// Where a record is kept. The debug form never shows the key.
struct IdempotencyScope {
  Uuid principal_id;
  IdempotentOperation operation = IdempotentOperation::InstanceCreate;
  std::string key;
  CORVEL_DESCRIBED;
};

struct IdempotencyState {
  struct Claimed {};
  struct Completed {
    Uuid resource_id;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(IdempotencyState, Claimed, Completed);
};

struct IdempotencyRecord {
  Uuid principal_id;
  IdempotentOperation operation = IdempotentOperation::InstanceCreate;
  Uuid claim_id;
  IdempotencyState state;
  Time claimed_at;
  /// The window start inherited from the lapsed claim this one replaced.
  std::optional<Time> window_started_at;
  /// While claimed, the end of the lease; once completed, the end of the retention.
  Time expires_at;
  CORVEL_DESCRIBED;

  /// A fresh claim of the scope's key by the request `claim_id`.
  static IdempotencyRecord claimed(const IdempotencyScope& scope, Uuid claim_id, Time now);

  /// The request finished with `resource_id`; kept for repeats for 24 hours from now.
  void complete(Uuid resource_id, Time now);

  Time window_start() const { return window_started_at.value_or(claimed_at); }
  bool past_window(Time now) const;

  /// The window start that a claim taking over this one inherits; none for a completed record or
  /// once the window has ended.
  std::optional<Time> lapsed_claim(Time now) const;

  /// A completed record once its retention ends; a claim once its lease and its window have.
  bool is_purgeable(Time now) const;
};

/// The refusal of a request whose claim another request took over.
Error stolen_claim(const IdempotencyScope& scope);

}  // namespace corvel::store
