// The idempotency records of the in-memory store, one per scope, and its audit outbox.
#include <algorithm>

#include "corveld-store/contract/audit_store.hpp"
#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/file_audit.hpp"
#include "corveld-store/mem/frame.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/control.hpp"

namespace corvel::store::mem {
namespace {

// Keeps two maps in the control state: idempotency records by scope, and audit entries by id. A
// key is claimed under a fresh token, and that token is then needed to complete or release it;
// expired records can be claimed anew or purged. Audit entries arrive through file_audit, are read
// in pages and are deleted one by one. Each store operation runs as a callback given to the frame,
// change for writes and look for reads, so its checks and its edits happen in one step.
constexpr size_t LONGEST_OUTBOX_PAGE = 10000;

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
  // The records live in the frame's state and not here, so the frame must outlive this object.
  Frame& frame_;
};

/// The record that `claim_token` still holds.
Result<IdempotencyRecord*> held(Inner& inner, const IdempotencyScope& scope,
                                const Uuid& claim_token) {
  // A scope with no record ends the call here with the lookup's error, before the token is
  // compared.
  IdempotencyRecord* record = TRY(stored(inner.control->idempotency_keys, scope));
  // The token may be out of date because the claim expired and another caller has claimed the
  // scope since; the late holder must not touch the new record.
  if (record->claim_id != claim_token) return stolen_claim(scope);
  return record;
}

}  // namespace

Result<IdempotencyClaim> MemAudit::claim_idempotency_key(const IdempotencyScope& scope, Time now) {
  const Uuid token = frame_.random_uuid();  // drawn before the lock, as every draw is
  return frame_.change(writes("claim_idempotency_key"),
                       [&](Inner& inner) -> Result<IdempotencyClaim> {
                         auto& records = inner.control->idempotency_keys;
                         std::optional<Time> window;
                         if (const auto found = records.find(scope); found != records.end()) {
                           // A record is live strictly before its expiry. With an expiry of 100, a
                           // claim at 99 gets the existing record and one at 100 takes the scope
                           // over.
                           if (now < found->second.expires_at)
                             return {{IdempotencyClaim::Existing{found->second}}};
                           // Read from the expired record before it is overwritten below; with no
                           // earlier record the window stays empty.
                           window = found->second.lapsed_claim(now);
                         }
                         IdempotencyRecord record = IdempotencyRecord::claimed(scope, token, now);
                         record.window_started_at = window;
                         // An expired record may still sit under this scope, and a plain insert
                         // would keep it in place of the new claim.
                         records.insert_or_assign(scope, std::move(record));
                         return {{IdempotencyClaim::Claimed{token, window}}};
                       });
}

Result<> MemAudit::release_idempotency_key(const IdempotencyScope& scope, const Uuid& claim_token) {
  return frame_.change(writes("release_idempotency_key"), [&](Inner& inner) -> Result<> {
    // Called for its check alone: an unknown scope or a foreign token returns before the erase.
    TRY(held(inner, scope, claim_token));
    inner.control->idempotency_keys.erase(scope);
    return {};
  });
}

Result<IdempotencyRecord> MemAudit::complete_idempotency_key(const IdempotencyScope& scope,
                                                             const Uuid& claim_token,
                                                             const Uuid& result_id, Time now) {
  return frame_.change(writes("complete_idempotency_key"),
                       [&](Inner& inner) -> Result<IdempotencyRecord> {
                         // Refers to the record inside the map, so completing it changes the
                         // stored one; the caller gets a copy.
                         IdempotencyRecord& record = *TRY(held(inner, scope, claim_token));
                         record.complete(result_id, now);
                         return record;
                       });
}

Result<uint64_t> MemAudit::purge_expired_idempotency_keys(Time now) {
  return frame_.change(
      writes("purge_expired_idempotency_keys"), [&](Inner& inner) -> Result<uint64_t> {
        // The erase answers with the number of records removed, which is the result of the purge.
        return std::erase_if(inner.control->idempotency_keys,
                             [&](const auto& entry) { return entry.second.is_purgeable(now); });
      });
}

Result<std::optional<AuditOutboxEntry>> MemAudit::get_audit_outbox(const Uuid& id) {
  return frame_.look(reads("get_audit_outbox"),
                     [&](const Inner& inner) -> Result<std::optional<AuditOutboxEntry>> {
                       return copy_if_stored(inner.control->audit_outbox, id);
                     });
}

Result<std::vector<AuditOutboxEntry>> MemAudit::list_audit_outbox(const std::optional<Uuid>& after,
                                                                  uint64_t limit) {
  const size_t wanted = clamp_limit(limit, LONGEST_OUTBOX_PAGE);
  return frame_.look(reads("list_audit_outbox"),
                     [&](const Inner& inner) -> Result<std::vector<AuditOutboxEntry>> {
                       const auto& outbox = inner.control->audit_outbox;
                       // Starts strictly after the given id, which need not be stored any more. A
                       // reader can thus delete the last entry of a page and still use its id as
                       // the cursor for the next.
                       auto entry = after ? outbox.upper_bound(*after) : outbox.begin();
                       std::vector<AuditOutboxEntry> page;
                       for (; entry != outbox.end() && page.size() < wanted; ++entry)
                         page.push_back(entry->second);
                       return page;
                     });
}

Result<> MemAudit::delete_audit_outbox(const Uuid& id) {
  return frame_.change(writes("delete_audit_outbox"), [&](Inner& inner) -> Result<> {
    // Deleting an id that is not there succeeds, so a repeated delete does no harm.
    inner.control->audit_outbox.erase(id);
    return {};
  });
}

// Works on state the caller already has open, so the entry is filed within the caller's own
// change. An entry with the same id is replaced.
void file_audit(Inner& inner, AuditOutboxEntry entry) {
  // Copied out first so that the map's key does not refer into the entry being moved.
  const Uuid id = entry.id;
  inner.control->audit_outbox.insert_or_assign(id, std::move(entry));
}

std::unique_ptr<AuditStore> make_audit_store(Frame& frame) {
  return std::make_unique<MemAudit>(frame);
}

}  // namespace corvel::store::mem
