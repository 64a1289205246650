// The idempotency records of the in-memory store, one per scope, and its audit outbox.
#pragma once

#include "corveld-store/contract/audit_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

// Implements the AuditStore contract over a borrowed Frame. The object holds no records of its
// own, so what a call reads or changes has to live behind that frame. Release and completion name
// a claim token as well as the scope, so the scope alone is not enough to call them.
class MemAudit final : public AuditStore {
 public:
  explicit MemAudit(Frame& frame) : frame_(frame) {}

  Result<IdempotencyClaim> claim_idempotency_key(const IdempotencyScope& scope, Time now) override;
  Result<> release_idempotency_key(const IdempotencyScope& scope, const Uuid& claim_token) override;
  Result<IdempotencyRecord> complete_idempotency_key(const IdempotencyScope& scope,
                                                     const Uuid& claim_token, const Uuid& result_id,
                                                     Time now) override;
  Result<uint64_t> purge_expired_idempotency_keys(Time now) override;
  Result<std::optional<AuditOutboxEntry>> get_audit_outbox(const Uuid& id) override;
  Result<std::vector<AuditOutboxEntry>> list_audit_outbox(const std::optional<Uuid>& after,
                                                          uint64_t limit) override;
  Result<> delete_audit_outbox(const Uuid& id) override;

 private:
  // Held by reference, so the frame must outlive this object.
  Frame& frame_;
};

}  // namespace corvel::store::mem
