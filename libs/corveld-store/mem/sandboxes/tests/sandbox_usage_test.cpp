/*
 * Checks the usage ledger: a tenant's paged read over a time window, and the two startup walks
 * that write missing entries. The read cases lay out ledger lists by hand with no sandbox row
 * behind them, while the walk cases create rows and then drop or replace their lists to make the
 * ledger lag. Both walks hand back a key to continue from, and the calls here pass it on until it
 * comes back empty.
 */
#include "corveld-store/mem/sandboxes/sandbox_usage.hpp"

#include <gtest/gtest.h>

#include "corveld-store/mem/sandboxes/tests/sandbox_fixture.hpp"

namespace corvel::store::mem {
namespace {

using enum SandboxState;

class SandboxUsage : public SandboxTest {
 protected:
  /// A ledger list as a test lays it out: entries of one sandbox at the given seconds.
  void seed_list(const Uuid& sandbox_id, const Uuid& of_tenant,
                 std::vector<std::pair<int64_t, SandboxUsageEvent>> at) {
    store.seed([&](Inner& inner) {
      auto& list = inner.sandbox->sandbox_usage[sandbox_id];
      for (const auto& [second, event] : at)
        list.push_back({.id = Uuid::random(),
                        .sandbox_id = sandbox_id,
                        .tenant_id = of_tenant,
                        .event = event,
                        .committed_at = Time::from_unix(second)});
    });
  }
  // Returns each entry as the last three characters of the sandbox id and the second it was
  // committed, such as `001@20`: a UUID's text has 36 characters, so `substr(33)` leaves three.
  std::vector<std::string> read(Time from, Time until, std::optional<std::string>* next = nullptr,
                                std::optional<std::string> after = std::nullopt) {
    const auto page = sandboxes().list_sandbox_usage_page(tenant, from, until, after).value();
    if (next) *next = page.next;
    std::vector<std::string> found;
    for (const auto& entry : page.entries)
      found.push_back(fmt::format("{}@{}", entry.sandbox_id.to_string().substr(33),
                                  entry.committed_at.unix_seconds()));
    return found;
  }
};

TEST_F(SandboxUsage, TheReadTakesWholeSandboxesThatBearOnTheWindow) {
  using enum SandboxUsageEvent;
  // Sandbox 1 has an entry exactly at `from`, second 20, so the earlier one at 10 is not needed to
  // tell how the window opens and is left out.
  seed_list(id(1), tenant, {{10, Created}, {20, StateChanged}, {30, Deleted}});
  seed_list(id(2), tenant, {{5, Created}, {9, Deleted}});  // closed before the window
  seed_list(id(3), tenant, {{40, Created}});               // begins at `until`
  seed_list(id(4), id(800), {{10, Created}});              // another tenant's
  // Sandbox 5 has nothing inside the window, but its second life is still open when the window
  // starts. Its entry at 15 is returned for that reason, and the life closed at 2 is not.
  seed_list(id(5), tenant, {{1, Created}, {2, Deleted}, {15, Backfilled}});
  seed_list(id(6), tenant, {{3, Created}, {20, Deleted}});  // closes exactly at `from`
  // The window takes in `from` and leaves out `until`: entries at 20 are returned, and a life that
  // begins at 40 is not.
  EXPECT_EQ(read(Time::from_unix(20), Time::from_unix(40)),
            (std::vector<std::string>{"001@20", "001@30", "005@15", "006@20"}));

  // 65 sandboxes: a page holds 64 and hands back the key of the last.
  for (int n = 100; n < 165; ++n) seed_list(id(n), id(801), {{1, Created}});
  const auto page =
      sandboxes()
          .list_sandbox_usage_page(id(801), Time::from_unix(0), Time::from_unix(9), std::nullopt)
          .value();
  EXPECT_EQ(page.entries.size(), 64U);
  // Ids 100 to 163 make up the 64, so 163 is the key to continue after and only 164 remains for
  // the second page.
  EXPECT_EQ(page.next, id(163).to_string());
  EXPECT_EQ(sandboxes()
                .list_sandbox_usage_page(id(801), Time::from_unix(0), Time::from_unix(9), page.next)
                .value()
                .entries.size(),
            1U);

  // One sandbox alone past the entry limit fails the read.
  std::vector<std::pair<int64_t, SandboxUsageEvent>> many;
  // The loop includes both ends, so it makes 10'001 entries, one more than the limit. As they
  // belong to a single sandbox, no page could hold that sandbox whole.
  for (int64_t at = 0; at <= 10'000; ++at) many.emplace_back(100 + at, StateChanged);
  seed_list(id(900), id(802), many);
  EXPECT_EQ(store_text(sandboxes().list_sandbox_usage_page(id(802), Time::from_unix(0),
                                                           Time::from_unix(1'000'000), {})),
            "scan limit exceeded (10000 rows): choose a shorter or more recent period");
}

TEST_F(SandboxUsage, TheWalksPageByKeyAndStampNoEarlierThanTheEntryBefore) {
  // Created out of order on purpose: the walks below must go by id and not by the order of
  // creation.
  for (int n : {3, 1, 2}) sandbox(n);
  EXPECT_EQ(sandboxes().begin_sandbox_usage_ledger().value(), clock.now());
  clock.sleep(60s);
  // The second call returns the time stored by the first, 60 seconds ago, and does not restart the
  // ledger.
  EXPECT_EQ(sandboxes().begin_sandbox_usage_ledger().value(), clock.now() - 60s);

  // Rows whose lists are gone get `backfilled`, at the ledger's start; three rows, two a page.
  store.seed([&](Inner& inner) { inner.sandbox->sandbox_usage.clear(); });
  auto step = sandboxes().backfill_sandbox_usage(std::nullopt, 2).value();
  EXPECT_EQ(step.next, id(2).to_string());
  EXPECT_EQ(step.written, 2U);
  step = sandboxes().backfill_sandbox_usage(step.next, 2).value();
  EXPECT_EQ(step.next, std::nullopt);
  EXPECT_EQ(step.written, 1U);
  // The first two steps caught up all three rows, so this walk finds nothing to write.
  EXPECT_EQ(sandboxes().backfill_sandbox_usage(std::nullopt, 0).value().written, 0U);
  // The entry is stamped with the ledger's start, 60 seconds back, and not with the time of the
  // walk.
  EXPECT_EQ(ledger(id(3)).at(0).committed_at, clock.now() - 60s);
  EXPECT_EQ(events(id(3)), (std::vector<std::string>{"backfilled:creating"}));
  // A row whose state is not recognized gets no entry, even though its list has just been erased.
  put_state(id(3), Unknown);
  store.seed([&](Inner& inner) { inner.sandbox->sandbox_usage.erase(id(3)); });
  EXPECT_EQ(sandboxes().backfill_sandbox_usage(std::nullopt, 9).value().written, 0U);

  // A vanished life whose last entry lies ahead of the clock is stamped just after it.
  store.seed([&](Inner& inner) {
    (void)inner.sandbox->sandboxes.erase(id(1));
    inner.sandbox->sandbox_usage.at(id(1)).back().committed_at = clock.now() + 3600s;
  });
  step = sandboxes().close_vanished_sandbox_usage(std::nullopt, 1).value();
  EXPECT_EQ(step.next, open_life_key(tenant, id(1)));
  EXPECT_EQ(step.written, 1U);
  EXPECT_EQ(ledger(id(1)).back().committed_at, clock.now() + 3600s + 1us);
  EXPECT_EQ(ledger(id(1)).back().event, SandboxUsageEvent::Vanished);
  // Sandbox 3's list was erased above, so sandbox 2 is the last open life and the walk ends here
  // with no further key.
  step = sandboxes().close_vanished_sandbox_usage(step.next, 1).value();
  EXPECT_EQ(step.written, 0U);  // sandbox 2's row still stands
  EXPECT_EQ(step.next, std::nullopt);
}

TEST_F(SandboxUsage, TheBackfillWritesAnEntryOnlyWhereTheLedgerHasNoOpenLifeOrLagsTheRow) {
  using E = SandboxUsageEvent;
  using Tail = std::vector<std::pair<SandboxUsageEvent, SandboxState>>;
  // One row and the ledger it starts with. An empty `tail` means the sandbox has no list at all,
  // while `Tail{}` means a list that exists but holds nothing; both must lead to the same
  // backfill.
  struct Case {
    std::string what;
    SandboxState state;
    std::optional<Tail> tail;
    std::vector<std::string> after;  // the ledger's events once the walk is done
  };
  // With no open life the walk writes `backfilled`, even when a closing entry names the row's own
  // state. With an open life whose last entry names another state it writes `reconciled`, and with
  // a matching state nothing.
  const std::vector<Case> cases{
      {"no list", Stopped, std::nullopt, {"backfilled:stopped"}},
      {"an empty list", Stopped, Tail{}, {"backfilled:stopped"}},
      {"a deleted life",
       Ready,
       Tail{{E::Created, Ready}, {E::Deleted, Ready}},
       {"created:ready", "deleted:ready", "backfilled:ready"}},
      {"a vanished life",
       Ready,
       Tail{{E::Created, Ready}, {E::Vanished, Ready}},
       {"created:ready", "vanished:ready", "backfilled:ready"}},
      {"a move with no entry",
       Stopped,
       Tail{{E::Created, Ready}},
       {"created:ready", "reconciled:stopped"}},
      {"an entry for the state",
       Stopped,
       Tail{{E::Created, Ready}, {E::StateChanged, Stopped}},
       {"created:ready", "state_changed:stopped"}},
      {"an unknown state", Unknown, std::nullopt, {}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Uuid sandbox_id = sandbox(static_cast<int>(i) + 1).id;
    put_state(sandbox_id, cases[i].state);
    store.seed([&](Inner& inner) {
      auto& usage = inner.sandbox->sandbox_usage;
      // Creating the sandbox already wrote an entry, so the list is dropped before the one in the
      // case is laid out.
      usage.erase(sandbox_id);
      if (!cases[i].tail) return;
      // The lookup creates the list, which is what sets the empty list apart from the missing one.
      auto& list = usage[sandbox_id];
      for (const auto& [event, state] : *cases[i].tail)
        list.push_back({.id = Uuid::random(),
                        .sandbox_id = sandbox_id,
                        .tenant_id = tenant,
                        .event = event,
                        .state = state,
                        .committed_at = clock.now()});
    });
  }
  clock.sleep(60s);
  const SandboxUsageWalkStep step = sandboxes().backfill_sandbox_usage(std::nullopt, 100).value();
  // Five of the seven cases need an entry. The one already current and the one in an unknown state
  // do not.
  EXPECT_EQ(step.written, 5U);
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(events(id(static_cast<int>(i) + 1)), cases[i].after) << cases[i].what;

  // The ledger is current: a second walk selects nothing.
  EXPECT_UNCHANGED(store,
                   EXPECT_EQ(sandboxes().backfill_sandbox_usage(std::nullopt, 100)->written, 0U));
}

}  // namespace
}  // namespace corvel::store::mem
