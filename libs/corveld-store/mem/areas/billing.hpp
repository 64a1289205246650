// The stored state of billing connections, usage, ledgers, metering and the audit outbox. Each
// field belongs to the operations that read or write it.
#pragma once

#include <map>

#include "corveld-store/control/audit_outbox.hpp"
#include "corveld-store/control/idempotency.hpp"
#include "corveld-store/mem/hash.hpp"

namespace corvel::store {

inline void hash_append(mem::KeyedHasher& hasher, const IdempotencyScope& scope) {
  mem::hash_append(hasher, scope.principal_id);
  mem::hash_append(hasher, scope.operation);
  mem::hash_append(hasher, scope.key);
}

}  // namespace corvel::store

namespace corvel::store::mem {

struct BillingArea {
  explicit BillingArea(MapSeeds& seeds)
      : idempotency_keys(seeds.map<decltype(idempotency_keys)>()) {}

  HashMap<IdempotencyScope, IdempotencyRecord> idempotency_keys;
  /// By entry id, in ascending order of its 16 bytes.
  std::map<Uuid, AuditOutboxEntry> audit_outbox;
};

}  // namespace corvel::store::mem
