/*
 * Follows sandbox rows through the in-memory store: creation, state changes, preview grants,
 * updates, paging and deletion, together with the usage ledger and the project's sandbox count. A
 * creation binds an unbound instance and charges the project; moves to a new state add ledger
 * entries; a deletion returns the charge and leaves the ledger in place. Refusals are matched by
 * their full text, mostly under EXPECT_UNCHANGED. Calls within a test depend on their order, since
 * states, generations and armed faults carry over from one to the next.
 */
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/mem/sandboxes/tests/sandbox_fixture.hpp"

namespace corvel::store::mem {
namespace {

using enum SandboxState;

class SandboxRows : public SandboxTest {};

TEST_F(SandboxRows, ASandboxFromCreationToDeletionLeavesItsLedgerAndGivesItsChargeBack) {
  const Uuid on = instance(1);
  const Sandbox made =
      sandboxes().create_sandbox_with_id(id(10), request(on, "web"), clock.now()).value();
  EXPECT_EQ(made.state, Creating);
  EXPECT_EQ(made.generation, 1U);
  EXPECT_EQ(sandboxes_used(), 1U);
  EXPECT_EQ(sandboxes().get_sandbox_by_instance(on).value()->id, id(10));
  // Creation takes the unbound row with it, so a later claim for removal cannot pick up a bound
  // instance.
  store.inspect([&](const Inner& inner) {
    EXPECT_FALSE(inner.sandbox->unbound_sandbox_instances.contains(on));
  });
  const auto first = ledger(id(10)).at(0);
  // The shape comes from what instance() seeded: 2 cpus, 1 << 30 bytes of memory and one disk of
  // 4096 bytes.
  EXPECT_EQ(first.shape.vcpus, 2U);
  EXPECT_EQ(first.shape.memory_bytes, 1U << 30);
  EXPECT_EQ(first.shape.disk_bytes, 4096U);

  // True goes to the call that records the command. The second call gets false and adds no entry,
  // as the event list below has a single start_command.
  EXPECT_TRUE(sandboxes().record_sandbox_start_command(id(10)).value());
  EXPECT_FALSE(sandboxes().record_sandbox_start_command(id(10)).value());
  clock.sleep(1s);
  // Guarded by the expected state and by generation 1, so recording the start command must not
  // have advanced the generation.
  ASSERT_TRUE(sandboxes().transition_sandbox(id(10), {Creating}, 1, Ready, {}, {}, clock.now()));
  // This and the next three calls change the row but not its state, so they leave no ledger
  // entries: the event list goes from ready straight to stopping.
  ASSERT_TRUE(sandboxes().set_sandbox_lifecycle(id(10), {}, 60, 30, clock.now()));
  ASSERT_TRUE(sandboxes().touch_sandbox_activity(id(10), clock.now()));
  ASSERT_TRUE(sandboxes().extend_sandbox_deadline(id(10), {}, clock.now() + 3600s, clock.now()));
  ASSERT_TRUE(sandboxes().set_sandbox_egress_domains(id(10), {.allow = {"example.com"}}));
  EXPECT_FALSE(sandboxes().record_sandbox_start_command(id(10)).value());  // no longer creating
  // Read before the stop, to compare with what the stop's ledger entry records.
  const Time deadline = sandboxes().get_sandbox(id(10)).value().lifecycle.deadline_at.value();
  ASSERT_TRUE(sandboxes().transition_sandbox(id(10), {Ready}, {}, Stopping, SandboxStopReason::Ttl,
                                             {}, clock.now()));
  // Moving from Stopping to Stopping is accepted but adds no entry, so the list below shows
  // stopping once.
  ASSERT_TRUE(
      sandboxes().transition_sandbox(id(10), {Stopping}, {}, Stopping, {}, {}, clock.now()));
  ASSERT_TRUE(sandboxes().transition_sandbox(id(10), {Stopping}, {}, Stopped, {}, {}, clock.now()));
  // The caller names no expected states here, yet a stopped sandbox is still refused the move.
  EXPECT_UNCHANGED(
      store,
      EXPECT_EQ(
          store_text(sandboxes().transition_sandbox(id(10), {}, {}, Reaping, {}, {}, clock.now())),
          "sandbox " + id(10).to_string() + " is stopped, not one of the expected states"));
  ASSERT_TRUE(sandboxes().delete_sandbox(id(10)));

  EXPECT_EQ(events(id(10)),
            (std::vector<std::string>{"created:creating", "start_command:creating",
                                      "state_changed:ready", "state_changed:stopping",
                                      "state_changed:stopped", "deleted:stopped"}));
  const auto entries = ledger(id(10));
  // Index 3 is the stop, after created, start_command and ready.
  EXPECT_EQ(entries[3].deadline_at, deadline);  // the ttl stop records the deadline it enforced
  // The test moves the clock once, early on, so later entries are made at the same clock time.
  // Their committed_at must still rise strictly, which keeps the order of a history unambiguous.
  for (size_t at = 1; at < entries.size(); ++at)
    EXPECT_LT(entries[at - 1].committed_at, entries[at].committed_at);
  EXPECT_EQ(sandboxes_used(), 0U);
  EXPECT_EQ(store_text(sandboxes().get_sandbox(id(10))), "not found");
  // Looking up by instance succeeds with an empty value where get_sandbox fails with "not found".
  EXPECT_EQ(sandboxes().get_sandbox_by_instance(on).value(), std::nullopt);

  // The startup walk: a row whose ledger lags and a life whose row vanished get their entries
  // once; the second run adds nothing.
  sandbox(20);
  sandbox(30);
  put_state(id(20), Ready);
  // Erasing the row directly skips delete_sandbox, so this life has no closing entry in the
  // ledger.
  store.seed([&](Inner& inner) { (void)inner.sandbox->sandboxes.erase(id(30)); });
  ASSERT_TRUE(sandboxes().begin_sandbox_usage_ledger());
  for (int run = 0; run < 2; ++run) {
    // The limit of 100 covers the few rows here, so one page finishes the walk and next is empty.
    const auto backfill = sandboxes().backfill_sandbox_usage(std::nullopt, 100).value();
    const auto vanished = sandboxes().close_vanished_sandbox_usage(std::nullopt, 100).value();
    EXPECT_EQ(backfill.written, run == 0 ? 1U : 0U);
    EXPECT_EQ(vanished.written, run == 0 ? 1U : 0U);
    EXPECT_EQ(backfill.next, std::nullopt);
  }
  EXPECT_EQ(events(id(20)), (std::vector<std::string>{"created:creating", "reconciled:ready"}));
  EXPECT_EQ(events(id(30)), (std::vector<std::string>{"created:creating", "vanished:creating"}));
  // Sandbox 10 has no row either, but its history already ends in a deletion, so the walk must not
  // close it again.
  EXPECT_EQ(events(id(10)).size(), 6U);

  // The id, instance and name are free again; the new life follows the old one's entries.
  ASSERT_TRUE(sandboxes().create_sandbox_with_id(id(10), request(on, "web"), clock.now()));
  EXPECT_EQ(events(id(10)).back(), "created:creating");
  EXPECT_EQ(events(id(10)).size(), 7U);
}

TEST_F(SandboxRows, APreviewChangeIsTheRowsRuleAndOnlyASeventeenthPortIsRefused) {
  using Change = SandboxPreviewChange;
  sandbox(10);
  const auto change = [&](decltype(Change::kind) kind) {
    return sandboxes().change_sandbox_preview(id(10), {std::move(kind)}, clock.now());
  };
  const auto ports = [&] {
    std::vector<std::pair<uint16_t, bool>> out;
    for (const auto& grant : sandboxes().get_sandbox(id(10)).value().preview.ports)
      out.emplace_back(grant.port, grant.public_);
    return out;
  };
  // Granted out of order; ports() is expected to list them in ascending order whatever the order
  // of the calls.
  for (const uint16_t port : {8080, 22, 443}) ASSERT_TRUE(change(Change::SetPort{port, false}));
  clock.sleep(1s);
  const Sandbox flagged = change(Change::SetPort{443, true}).value();
  EXPECT_EQ(flagged.updated_at, clock.now());
  EXPECT_EQ(flagged.preview.port(443)->updated_at, clock.now());
  // Setting 443 a second time changes its flag in place and adds no second grant.
  EXPECT_EQ(ports(),
            (std::vector<std::pair<uint16_t, bool>>{{22, false}, {443, true}, {8080, false}}));
  ASSERT_TRUE(change(Change::ClearPort{22}));
  ASSERT_TRUE(change(Change::ClearPort{9}));  // no grant: accepted
  EXPECT_EQ(ports(), (std::vector<std::pair<uint16_t, bool>>{{443, true}, {8080, false}}));

  EXPECT_EQ(change(Change::EnsureToken{"first"}).value().preview.token, "first");
  // EnsureToken keeps a token that is already there, so "second" is discarded; RotateToken
  // replaces it regardless.
  EXPECT_EQ(change(Change::EnsureToken{"second"}).value().preview.token, "first");
  EXPECT_EQ(change(Change::RotateToken{"third"}).value().preview.token, "third");

  // Two ports are held, 443 and 8080, so ports 1 to 14 bring the count to 16. The condition reads
  // the row again on each pass, so the loop stops at the limit itself.
  for (uint16_t port = 1; ports().size() < 16; ++port)
    ASSERT_TRUE(change(Change::SetPort{port, false}));
  EXPECT_TRUE(change(Change::SetPort{8080, true}));  // a held port is no new one
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(change(Change::SetPort{9999, false})),
                                    fmt::format("sandbox {} already holds settings for 16 "
                                                "ports, the most one sandbox may",
                                                id(10).to_string())));
  // Clearing a port without a grant is accepted, but the sandbox itself has to exist.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(sandboxes().change_sandbox_preview(
                                        id(99), {Change::ClearPort{1}}, clock.now())),
                                    "not found"));
}

TEST_F(SandboxRows, CreationRefusalsChangeNothing) {
  // Besides the name, this takes id 1 and instance 101, which the cases below try to use again.
  sandbox(1, "taken");
  const Uuid free_instance = instance(2);
  add_project(id(800), id(801));
  // Project 903 belongs to the fixture's tenant and 801 to another one, so a wrong project and a
  // wrong tenant are tested apart.
  add_project(tenant, id(903));
  const Uuid foreign = instance(3, id(801), id(800));
  const Uuid elsewhere = instance(4, id(903), tenant);
  const Uuid removing = instance(5);
  store.seed([&](Inner& inner) {
    inner.sandbox->unbound_sandbox_instances.at(removing).state =
        UnboundSandboxInstanceState::Removing;
  });
  // Starts from a valid request and lets the case edit it, so a case differs from a good creation
  // only where it says so.
  const auto with = [&](const Uuid& on, std::string name, auto&& edit) {
    auto made = request(on, std::move(name));
    edit(made);
    return made;
  };
  const auto as_is = [](NewSandbox&) {};
  // Projects and instances of others give the same "not found" as a parent that does not exist, so
  // the text does not reveal them. A taken name has its own prefix, "name taken", where the other
  // clashes say "conflict".
  const struct {
    const char* what;
    Uuid id;
    NewSandbox request;
    std::string text;
  } cases[] = {
      {"an invalid request", id(50), with(free_instance, "", as_is),
       "conflict: sandbox name is empty"},
      {"another tenant's project", id(50),
       with(free_instance, "a", [&](NewSandbox& r) { r.project_id = id(801); }), "not found"},
      {"an instance of another project", id(50), with(elsewhere, "a", as_is), "not found"},
      {"an instance of another tenant", id(50),
       with(foreign, "a", [&](NewSandbox& r) { r.project_id = id(801); }), "not found"},
      {"a missing parent", id(50),
       with(free_instance, "a", [&](NewSandbox& r) { r.parent_id = id(999); }), "not found"},
      {"a taken id, before the name", id(1), with(free_instance, "taken", as_is),
       "conflict: sandbox " + id(1).to_string() + " already exists"},
      {"an instance that carries a sandbox", id(50), with(id(101), "a", as_is),
       "conflict: instance " + id(101).to_string() + " already carries a sandbox"},
      {"an instance being removed", id(50), with(removing, "a", as_is),
       "conflict: instance " + removing.to_string() + " is being removed"},
      {"a taken name", id(50), with(free_instance, "taken", as_is),
       "name taken: sandbox with name \"taken\" already exists in project " + project.to_string()},
  };
  for (const auto& each : cases) {
    EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(sandboxes().create_sandbox_with_id(
                                          each.id, each.request, clock.now())),
                                      each.text)
                                << each.what);
  }
  // A pending tenant may not provision.
  store.seed([&](Inner& inner) {
    (void)inner.tenancy->tenant_standings.put(
        tenant, TenantStanding{.tenant_id = tenant, .status = StandingStatus::Pending});
  });
  // The earlier creations were refused, so free_instance is still unbound and this request would
  // pass but for the tenant's standing.
  EXPECT_UNCHANGED(
      store,
      EXPECT_EQ(store_text(sandboxes().create_sandbox(request(free_instance, "a"), clock.now())),
                "tenant " + tenant.to_string() + " may not provision"));
}

TEST_F(SandboxRows, HooksAreThoseOfTheirNames) {
  const Uuid on = instance(1);
  // The two faults on create_sandbox are used up by the next two calls, one of each kind:
  // create_sandbox_with_id answers to the hook of create_sandbox. The fault armed under its own
  // name stops nothing, not even the successful creation further down.
  store.fail_next("create_sandbox", 2);
  store.fail_next("create_sandbox_with_id", 1);
  const uint64_t calls = store.store_calls();
  // The empty name would be refused as invalid, so the fault's text shows that the hook comes
  // before validation.
  EXPECT_EQ(store_text(sandboxes().create_sandbox(request(on, ""), clock.now())),
            "store backend error: injected fault in create_sandbox");
  EXPECT_EQ(store_text(sandboxes().create_sandbox_with_id(id(7), request(on, "a"), clock.now())),
            "store backend error: injected fault in create_sandbox");
  // Creations stopped by a fault do not count as store calls.
  EXPECT_EQ(store.store_calls(), calls);
  const Sandbox made = sandboxes().create_sandbox(request(on, "a"), clock.now()).value();
  // Character 14 of a uuid's text is its version digit, so a generated id is a version 4 one. An
  // id passed in is used as given.
  EXPECT_EQ(made.id.to_string()[14], '4');
  // Even the creation that succeeded is not counted under this name.
  EXPECT_EQ(store.calls("create_sandbox"), 0U);

  store.not_found_next("get_sandbox", 1);
  EXPECT_EQ(store_text(sandboxes().get_sandbox(made.id)), "not found");
  EXPECT_TRUE(sandboxes().get_sandbox(made.id));
  // The answer forced to "not found" counts as a call as well, which makes two.
  EXPECT_EQ(store.calls("get_sandbox"), 2U);
  store.fail_next("list_sandboxes_page", 1);
  // The armed fault does not stop this listing, though the call is counted.
  EXPECT_TRUE(sandboxes().list_sandboxes_page({SandboxListFilter::Project{project}}, {}, 10));
  EXPECT_EQ(store.calls("list_sandboxes_page"), 1U);
  store.fail_next("record_sandbox_start_command", 1);
  // No sandbox 999 exists, so getting the fault and not "not found" shows that the hook is
  // consulted before the row.
  EXPECT_EQ(store_text(sandboxes().record_sandbox_start_command(id(999))),
            "store backend error: injected fault in record_sandbox_start_command");
}

TEST_F(SandboxRows, PagesCutByFilterAndIdAndUpdatesArePinned) {
  // Created out of order so that the pages show the ordering by id and not by creation.
  for (int n : {5, 3, 9, 1}) sandbox(n);
  put_state(id(9), Ready);
  // Set directly in the row, as request() names no parent.
  store.seed(
      [&](Inner& inner) { inner.sandbox->sandboxes.in_place().at(id(3)).parent_id = id(1); });
  const auto ids = [](const SandboxPage& page) {
    std::vector<Uuid> found;
    for (const auto& row : page.items) found.push_back(row.id);
    return found;
  };
  const SandboxListFilter all{SandboxListFilter::Project{project}};
  auto page = sandboxes().list_sandboxes_page(all, {}, 3).value();
  EXPECT_EQ(ids(page), (std::vector<Uuid>{id(1), id(3), id(5)}));
  EXPECT_TRUE(page.more);
  // The cursor is exclusive: next is id(5), so the second page holds just id(9).
  page = sandboxes().list_sandboxes_page(all, page.next, 3).value();
  EXPECT_EQ(ids(page), (std::vector<Uuid>{id(9)}));
  EXPECT_FALSE(page.more);
  // The last page still gives a cursor, so it is more, not next, that tells whether rows remain. A
  // page past the end has no cursor at all.
  EXPECT_EQ(page.next, id(9));
  page = sandboxes().list_sandboxes_page(all, id(9), 3).value();
  EXPECT_EQ(page.count, 0U);
  EXPECT_EQ(page.next, std::nullopt);
  // A limit of 0 gives one row here, unlike the list of unbound instances, where it gives none.
  EXPECT_EQ(ids(sandboxes().list_sandboxes_page(all, {}, 0).value()), (std::vector<Uuid>{id(1)}));
  EXPECT_EQ(ids(sandboxes().list_sandboxes_page({SandboxListFilter::State{Ready}}, {}, 9).value()),
            (std::vector<Uuid>{id(9)}));
  EXPECT_EQ(ids(sandboxes().list_sandboxes_page({SandboxListFilter::Parent{id(1)}}, {}, 9).value()),
            (std::vector<Uuid>{id(3)}));

  const SandboxChange labels{SandboxChange::SetLabelsAndMetadata{
      .labels = std::map<std::string, std::string>{{"a", "b"}}}};
  // A pinned update goes through only at the generation it names; the row is still at 1. Without a
  // pin the same change is applied below.
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(store_text(sandboxes().update_sandbox(id(5), 7, labels, clock.now())),
                       "sandbox " + id(5).to_string() + " moved to generation 1 (expected 7)"));
  EXPECT_EQ(sandboxes().update_sandbox(id(5), {}, labels, clock.now()).value().labels.at("a"), "b");
  EXPECT_EQ(events(id(5)).size(), 1U);  // no state moved
  EXPECT_EQ(store_text(sandboxes().update_sandbox(id(99), {}, labels, clock.now())), "not found");
  // put_state left sandbox 9 in Ready, where deletion is refused; the life-cycle test above
  // deletes from Stopped.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(sandboxes().delete_sandbox(id(9))),
                                    "sandbox " + id(9).to_string() +
                                        " is ready, not one of the expected states"));
  EXPECT_EQ(store_text(sandboxes().delete_sandbox(id(99))), "not found");
}

}  // namespace
}  // namespace corvel::store::mem
