// The stored state of billing connections, usage, ledgers, metering and the audit outbox. Each
// field belongs to the operations that read or write it.
#pragma once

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
};

}  // namespace corvel::store::mem
