/*
 * Tests idempotency claims and the audit outbox of the in-memory store, mostly through its
 * AuditStore interface. The idempotency tests pass the time into each claim and completion, so
 * leases and retention run out without waiting. A claim yields either a token, which later
 * completes or releases the record, or the record that is already there. The outbox tests put
 * entries in by seeding the state or by filing them inside a change, then page through them by id.
 * Where a call to the store would disturb what is being checked, the state is inspected directly.
 */
#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/contract/audit_store.hpp"
#include "corveld-store/mem/file_audit.hpp"
#include "corveld-store/mem/mem_store.hpp"
#include "corveld-store/mem/state/control.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

using Claimed = IdempotencyClaim::Claimed;
using Existing = IdempotencyClaim::Existing;

// The helpers unwrap the claim's result and assert which of its two outcomes came back, so a bare
// call to claimed or existing is already a check.
class Idempotency : public testing::Test {
 protected:
  IdempotencyClaim claim(Time at, const IdempotencyScope& which) {
    return audit().claim_idempotency_key(which, at).value();
  }
  Claimed claimed(Time at, const IdempotencyScope& which) {
    const auto outcome = claim(at, which).outcome;
    EXPECT_TRUE(std::holds_alternative<Claimed>(outcome));
    // After a failed expectation std::get throws, so a wrong outcome ends the test here and no
    // made-up token is returned.
    return std::get<Claimed>(outcome);
  }
  // Looks only at the fixture's own scope, whereas claimed takes any scope.
  IdempotencyRecord existing(Time at) {
    const auto outcome = claim(at, scope).outcome;
    EXPECT_TRUE(std::holds_alternative<Existing>(outcome));
    return std::get<Existing>(outcome).record;
  }
  AuditStore& audit() { return store.audit(); }

  MemStore store{MemStore::Options{.checked = true}};
  const Time t0 = Time::from_unix(1'700'000'000);
  const Uuid principal = Uuid::parse("aaaaaaaa-0000-4000-8000-000000000001").value();
  const Uuid made = Uuid::parse("bbbbbbbb-0000-4000-8000-000000000002").value();
  // Initialized from principal, so it has to be declared after it.
  const IdempotencyScope scope{principal, IdempotentOperation::SandboxCreate, "key-1"};
};

// The lease lasts 15 minutes from the latest claim, while the window keeps the time of the first
// claim across takeovers. An empty window_started_at means that the claim opened a new window.
TEST_F(Idempotency, ALiveClaimIsSeenAndALapsedOneTakenOverInsideItsWindow) {
  const auto first = claimed(t0, scope);
  EXPECT_EQ(first.window_started_at, std::nullopt);
  const auto seen = existing(t0 + 1s);
  // The losing caller sees the holder's token as the record's claim id.
  EXPECT_EQ(seen.claim_id, first.claim_token);
  EXPECT_TRUE(seen.state.is<IdempotencyState::Claimed>());

  const auto second = claimed(t0 + 15min, scope);  // exactly at the lease's end
  EXPECT_NE(second.claim_token, first.claim_token);
  EXPECT_EQ(second.window_started_at, t0);
  // The second claim's lease ended at t0 + 30min, so this is another takeover. The window still
  // starts at t0, not at t0 + 15min.
  EXPECT_EQ(claimed(t0 + 35min, scope).window_started_at, t0);
  // By now the window opened at t0 has ended, so the claim starts afresh instead of taking over.
  EXPECT_EQ(claimed(t0 + 25h, scope).window_started_at, std::nullopt);

  // The first token was replaced by the takeovers, and its late release must not free the scope
  // under the new holder.
  const auto refused = audit().release_idempotency_key(scope, first.claim_token);
  EXPECT_EQ(refused.error().find<StoreError>()->to_string(),
            "conflict: idempotency claim for sandbox_create was taken over by another request");
}

TEST_F(Idempotency, ACompletedRecordIsReplayedForADay) {
  const auto mine = claimed(t0, scope);
  const Time done = t0 + 1min;
  const auto record = audit().complete_idempotency_key(scope, mine.claim_token, made, done).value();
  // Retention counts from the completion, not from the claim, which stays at t0.
  EXPECT_EQ(record.expires_at, done + 24h);
  EXPECT_EQ(record.claimed_at, t0);
  const auto replay = existing(done + 23h);
  EXPECT_EQ(replay.state.get_if<IdempotencyState::Completed>()->resource_id, made);

  // Completing again overwrites the result and pushes the retention out.
  const auto again =
      audit().complete_idempotency_key(scope, mine.claim_token, principal, done + 1h).value();
  EXPECT_EQ(again.state.get_if<IdempotencyState::Completed>()->resource_id, principal);
  EXPECT_EQ(again.expires_at, done + 25h);

  // The second completion at done + 1h moved the end to done + 25h. A claim at exactly that time
  // no longer sees the record.
  const auto fresh = claimed(done + 25h, scope);
  EXPECT_EQ(fresh.window_started_at, std::nullopt);
}

// Each later scope changes one field of the first: the operation, the principal, then the key. All
// claims are made at t0, so a field left out of the comparison would turn one of them into an
// existing record.
TEST_F(Idempotency, ScopesDifferingInOneFieldAreIndependent) {
  claimed(t0, scope);
  claimed(t0, {principal, IdempotentOperation::InstanceCreate, "key-1"});
  claimed(t0, {made, IdempotentOperation::SandboxCreate, "key-1"});
  claimed(t0, {principal, IdempotentOperation::SandboxCreate, "key-2"});
}

TEST_F(Idempotency, ReleaseAndCompleteNeedTheHoldingToken) {
  // Nothing has been claimed yet, so the release reports a missing record and not a conflict over
  // the token.
  EXPECT_TRUE(audit()
                  .release_idempotency_key(scope, made)
                  .error()
                  .find<StoreError>()
                  ->is<StoreError::NotFound>());
  const auto mine = claimed(t0, scope);
  // A token that does not hold the claim completes nothing, and the record stays claimed.
  EXPECT_FALSE(audit().complete_idempotency_key(scope, made, made, t0));
  EXPECT_TRUE(existing(t0).state.is<IdempotencyState::Claimed>());
  ASSERT_TRUE(audit().release_idempotency_key(scope, mine.claim_token));
  claimed(t0, scope);  // released: the scope is free again
}

TEST_F(Idempotency, PurgeRemovesWhatHasRunOut) {
  const IdempotencyScope done_now{principal, IdempotentOperation::InstanceCreate, "done-now"};
  const IdempotencyScope done_later{principal, IdempotentOperation::InstanceCreate, "done-later"};
  const IdempotencyScope young{principal, IdempotentOperation::InstanceCreate, "young"};
  const IdempotencyScope old{principal, IdempotentOperation::InstanceCreate, "old"};
  // The claims below are placed around this instant, so that records end exactly at it or just
  // after it.
  const Time now = t0 + 24h;
  // Claims at t0 and completes at the given time, which alone sets when the record expires.
  const auto complete = [&](const IdempotencyScope& which, Time at) {
    const auto token = claimed(t0, which).claim_token;
    audit().complete_idempotency_key(which, token, made, at).value();
  };
  // Expires at exactly now, which already counts as run out.
  complete(done_now, now - 24h);
  // Expires at now + 1ns, so it must survive the purge.
  complete(done_later, now - 24h + 1ns);
  claimed(now - 23h, young);  // lapsed lease, window open
  claimed(t0, old);           // lapsed lease, window ended exactly now

  // The two removed are done_now and old. The second purge finds nothing more at the same time.
  EXPECT_EQ(audit().purge_expired_idempotency_keys(now).value(), 2U);
  EXPECT_EQ(audit().purge_expired_idempotency_keys(now).value(), 0U);
  const auto kept = [&](const IdempotencyScope& which) {
    bool found = false;
    // Reads the map itself, because a claim would change the answer: it would take over the lapsed
    // record of young.
    store.inspect(
        [&](const Inner& inner) { found = inner.control->idempotency_keys.contains(which); });
    return found;
  };
  EXPECT_TRUE(kept(done_later));
  EXPECT_TRUE(kept(young));
  EXPECT_FALSE(kept(done_now));
  EXPECT_FALSE(kept(old));
}

/// An id whose last byte is `n`, so that ids sort as their numbers.
Uuid entry_id(uint8_t n) {
  // Two hex digits fill up the last group to its twelve characters, so 10 ends in 0a.
  return Uuid::parse(fmt::format("00000000-0000-4000-8000-0000000000{:02x}", n)).value();
}

TEST(AuditOutbox, ListsInIdOrderAfterAnExclusiveCursorAndDrains) {
  MemStore store{MemStore::Options{.checked = true}};
  store.seed([](Inner& inner) {
    // Seeded out of order, so the sorted listing cannot come from the order of insertion.
    for (const uint8_t n : {3, 1, 4, 9, 6}) {
      record::Object payload;
      payload.set("n", record::Value(static_cast<int64_t>(n)));
      inner.control->audit_outbox[entry_id(n)] = {.id = entry_id(n), .payload = std::move(payload)};
    }
  });
  AuditStore& audit = store.audit();
  const auto ids = [](const std::vector<AuditOutboxEntry>& page) {
    std::vector<Uuid> out;
    for (const auto& entry : page) out.push_back(entry.id);
    return out;
  };

  // An empty cursor starts at the beginning.
  EXPECT_EQ(ids(*audit.list_audit_outbox({}, 10)),
            (std::vector{entry_id(1), entry_id(3), entry_id(4), entry_id(6), entry_id(9)}));
  // The entry at the cursor is left out, so a page after 3 begins with 4.
  EXPECT_EQ(ids(*audit.list_audit_outbox(entry_id(3), 2)), (std::vector{entry_id(4), entry_id(6)}));
  EXPECT_EQ(ids(*audit.list_audit_outbox(entry_id(5), 0)), (std::vector{entry_id(6)}))
      << "a cursor need not be stored, and a limit of 0 counts as 1";
  EXPECT_TRUE(audit.list_audit_outbox(entry_id(9), 10)->empty());

  EXPECT_EQ(record::to_json(audit.get_audit_outbox(entry_id(4))->value().payload), R"({"n":4})");
  ASSERT_TRUE(audit.delete_audit_outbox(entry_id(4)));
  ASSERT_TRUE(audit.delete_audit_outbox(entry_id(4))) << "deleting what is gone succeeds";
  // A missing entry is a successful call with an empty optional, not an error.
  EXPECT_FALSE(audit.get_audit_outbox(entry_id(4))->has_value());
  EXPECT_EQ(audit.list_audit_outbox({}, 10)->size(), 4u);
}

TEST(AuditOutbox, AChangeFilesItsEntryAndARefusedOneFilesNone) {
  MemStore store{MemStore::Options{.checked = true}};
  const auto file = [&](uint8_t n, bool refuse) {
    return store.frame().change(writes("test_file_audit"), [&](Inner& inner) -> Result<> {
      // A refusal returns before file_audit is reached, so of the two calls only the one for entry
      // 2 files anything.
      if (refuse) return conflict("refused");
      file_audit(inner, {.id = entry_id(n), .payload = record::Value(int64_t{n})});
      return {};
    });
  };
  ASSERT_TRUE(file(2, false));
  ASSERT_FALSE(file(3, true));
  const auto page = store.audit().list_audit_outbox({}, 10).value();
  ASSERT_EQ(page.size(), 1U);
  EXPECT_EQ(page[0].id, entry_id(2));
  EXPECT_EQ(record::to_json(page[0].payload), "2");
}

}  // namespace
}  // namespace corvel::store::mem
