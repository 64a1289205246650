/*
 * Describes the idempotency records for storage and decides from the clock what a record still
 * allows. A claim is made by `claimed`, then completed or left to lapse; `lapsed_claim` gives a
 * successor its window start, and `is_purgeable` says when the record may go.
 */
#include "corveld-store/control/idempotency.hpp"

#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

CORVEL_ENUM(IdempotentOperation, MEMBER(InstanceCreate, "instance_create"),
            MEMBER(PackageUpdate, "package_update"), MEMBER(SandboxCreate, "sandbox_create"),
            MEMBER(FilesystemCreate, "filesystem_create"),
            MEMBER(SystemInstanceCreate, "system_instance_create"),
            MEMBER(SandboxRestore, "sandbox_restore"));

CORVEL_RECORD(IdempotencyScope, FIELD(principal_id), FIELD(operation), FIELD(key).secret());

CORVEL_RECORD(IdempotencyState::Completed,
              expected_as("struct variant IdempotencyState::Completed"), FIELD(resource_id));
CORVEL_UNION(IdempotencyState, internal("state"), ALTERNATIVE(Claimed, "claimed"),
             ALTERNATIVE(Completed, "completed"));

CORVEL_RECORD(IdempotencyRecord, FIELD(principal_id), FIELD(operation), FIELD(claim_id),
              FIELD(state), FIELD(claimed_at), FIELD(window_started_at).defaulted(),
              FIELD(expires_at));

IdempotencyRecord IdempotencyRecord::claimed(const IdempotencyScope& scope, Uuid claim_id,
                                             Time now) {
  // `window_started_at` stays unset, so the window starts at `now`; a takeover has to fill it in
  // from `lapsed_claim`.
  return {.principal_id = scope.principal_id,
          .operation = scope.operation,
          .claim_id = claim_id,
          .claimed_at = now,
          .expires_at = now + seconds(IDEMPOTENCY_LEASE_SECS)};
}

void IdempotencyRecord::complete(Uuid resource_id, Time now) {
  state = IdempotencyState::Completed{.resource_id = resource_id};
  expires_at = now + seconds(IDEMPOTENCY_WINDOW_SECS);
}

bool IdempotencyRecord::past_window(Time now) const {
  return window_start() + seconds(IDEMPOTENCY_WINDOW_SECS) <= now;
}

std::optional<Time> IdempotencyRecord::lapsed_claim(Time now) const {
  if (state.is<IdempotencyState::Completed>() || past_window(now)) return std::nullopt;
  return window_start();
}

bool IdempotencyRecord::is_purgeable(Time now) const {
  // A lapsed claim must outlive its lease, or a successor would lose the window start. Claimed at
  // 0 s, it expires at 900 s but is purgeable from 86400 s. Taken over at 86000 s, it is held
  // until its new lease ends at 86900 s.
  if (state.is<IdempotencyState::Completed>()) return expires_at <= now;
  return expires_at <= now && past_window(now);
}

Error stolen_claim(const IdempotencyScope& scope) {
  return conflict("idempotency claim for {} was taken over by another request", scope.operation);
}

}  // namespace corvel::store
