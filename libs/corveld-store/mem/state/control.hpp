// The stored state of the control plane's own bookkeeping: the cluster settings, the agent job
// queue, layered metadata, idempotency keys and the audit outbox. Each field belongs to the
// operations that read or write it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "corvel-base/uuid.hpp"
#include "corveld-store/control/audit_outbox.hpp"
#include "corveld-store/control/idempotency.hpp"
#include "corveld-store/control/job_results.hpp"
#include "corveld-store/control/meta.hpp"
#include "corveld-store/control/provisioning_job.hpp"
#include "corveld-store/control/settings.hpp"
#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"

namespace corvel::store {

inline void hash_append(mem::KeyedHasher& hasher, const IdempotencyScope& scope) {
  mem::hash_append(hasher, scope.principal_id);
  mem::hash_append(hasher, scope.operation);
  mem::hash_append(hasher, scope.key);
}

}  // namespace corvel::store

namespace corvel::store::mem {

struct ControlArea {
  using MetaObject = std::pair<MetaScope, Uuid>;

  ControlArea() = default;
  explicit ControlArea(MapSeeds& seeds)
      : jobs(seeds.map<decltype(jobs)>()),
        meta(seeds.map<decltype(meta)>()),
        meta_gens(seeds.map<decltype(meta_gens)>()),
        idempotency_keys(seeds.map<decltype(idempotency_keys)>()) {}

  Settings settings = Settings::defaults();
  HashMap<Uuid, ProvisioningJob> jobs;
  /// The `seq` of the next queued job; the first job gets 0.
  uint64_t job_queue_seq = 0;
  /// Each object's entries, by key in byte order; an object's map stays once made.
  HashMap<MetaObject, std::map<std::string, MetaValue, std::less<>>> meta;
  /// Each object's generation; absent reads as 0.
  HashMap<MetaObject, uint64_t> meta_gens;
  HashMap<IdempotencyScope, IdempotencyRecord> idempotency_keys;
  /// By entry id, in ascending order of its 16 bytes.
  std::map<Uuid, AuditOutboxEntry> audit_outbox;

  /// The console secret rollout under way; at most one.
  std::optional<ConsoleSecretRollout> console_secret_rollout;

  bool operator==(const ControlArea&) const = default;
  CORVEL_AREA_TABLES()
};

}  // namespace corvel::store::mem
