/*
 * Checks how the store moves a sandbox between states, claims it, lists those past their deadline
 * and changes their runtime settings. The cases put a row straight into a state or deadline with
 * `put_state` and `set_deadline`, then call the store and compare the row, the refusal text and
 * the ledger's events. That seeding leaves the generation and the ledger as they were, so the
 * generations expected here come from creation and store calls alone, and the ledger can lag the
 * row until a real move catches it up.
 */
#include <limits>

#include <gtest/gtest.h>

#include "corveld-store/mem/sandboxes/tests/sandbox_fixture.hpp"
#include "corveld-store/sandbox/transitions.hpp"

namespace corvel::store::mem {
namespace {

using enum SandboxState;

class SandboxTransitions : public SandboxTest {
 protected:
  // Builds the whole refusal text, sandbox id included. It has no `conflict: ` prefix, unlike the
  // fence message spelled out in the first test, so the two forms are not interchangeable.
  std::string refused(int n, std::string_view tail) {
    return fmt::format("sandbox {} {}", id(n).to_string(), tail);
  }
  // Edits the stored row directly, so neither the generation nor the ledger moves. The row must
  // exist already, because `at` does not create one.
  void set_deadline(const Uuid& sandbox_id, std::optional<Time> at) {
    store.seed([&](Inner& inner) {
      inner.sandbox->sandboxes.in_place().at(sandbox_id).lifecycle.deadline_at = at;
    });
  }
};

TEST_F(SandboxTransitions, TheStandingFenceAndClaims) {
  sandbox(1);
  put_state(id(1), Ready);
  // Asks for Ready to Ready with no expected generation, so the tenant and the standing are the
  // only things that can differ between the calls.
  const auto fenced = [&](const Uuid& of, StandingStatus standing) {
    return store_text(sandboxes().transition_sandbox_fenced(id(1), {Ready}, {}, Ready, {}, {},
                                                            clock.now(), {of, standing}));
  };
  const std::string moved =
      "conflict: sandbox " + id(1).to_string() + ": tenant standing moved past the fence";
  add_project(id(800), id(801));
  // The row belongs to `tenant`, so a fence naming id(800) fails even with an active standing. A
  // missing sandbox answers `not found`, because the row is looked up before the fence is
  // compared.
  EXPECT_UNCHANGED(store, {
    EXPECT_EQ(fenced(tenant, StandingStatus::Trial), moved);  // no standing stored reads active
    EXPECT_EQ(fenced(id(800), StandingStatus::Active), moved);
    EXPECT_EQ(store_text(sandboxes().transition_sandbox_fenced(id(9), {Ready}, {}, Ready, {}, {},
                                                               clock.now(), {tenant})),
              "not found");
  });
  EXPECT_EQ(fenced(tenant, StandingStatus::Active), "accepted");
  EXPECT_EQ(events(id(1)), (std::vector<std::string>{"created:creating"}));  // a same-state move

  // A claim that moves the row sets its deadline, so it leaves the due list until then.
  set_deadline(id(1), clock.now());
  EXPECT_EQ(sandboxes().list_sandboxes_due(clock.now(), 10).value().size(), 1U);
  const Time later = clock.now() + 300s;
  EXPECT_EQ(sandboxes()
                .claim_sandbox(id(1), {Ready}, {}, Stopping, later, clock.now())
                .value()
                .lifecycle.deadline_at,
            later);
  EXPECT_TRUE(sandboxes().list_sandboxes_due(clock.now(), 10).value().empty());
  // The ledger had the row as creating: the state it left is reconciled first.
  EXPECT_EQ(events(id(1)), (std::vector<std::string>{"created:creating", "reconciled:ready",
                                                     "state_changed:stopping"}));
  // A claim from Stopping to Stopping is accepted but moves nothing, so the deadline stays at 300
  // seconds ahead and the 9 seconds asked for here are dropped.
  const auto again =
      sandboxes().claim_sandbox(id(1), {Stopping}, {}, Stopping, clock.now() + 9s, clock.now());
  EXPECT_EQ(again.value().lifecycle.deadline_at, later);
  // The generation reads 4 because creation gives 1 and the fenced move and the two claims add one
  // apiece, the same-state calls included. Seeding the state and the deadline added nothing.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(sandboxes().claim_sandbox(
                                        id(1), {Stopping}, 1, Stopped, later, clock.now())),
                                    refused(1, "moved to generation 4 (expected 1)")));
}

TEST_F(SandboxTransitions, TheDueListOrdersByDeadlineSecondThenId) {
  const Time noon = Time::from_unix(1'700'000'000);
  for (int n : {1, 2, 3, 4, 5}) sandbox(n);
  // Sandboxes 2 and 1 fall in the same whole second, 1'699'999'900, so their fractions do not
  // count and the id puts 1 first.
  set_deadline(id(2), Time::from_unix(1'700'000'000 - 100, 900'000'000));
  set_deadline(id(1), Time::from_unix(1'700'000'000 - 100, 100'000'000));
  set_deadline(id(3), noon);
  set_deadline(id(4), Time::from_unix(1'700'000'000, 1));  // a nanosecond late
  // The state plays no part in the due list: a failed sandbox with a passed deadline is still
  // returned.
  put_state(id(3), Failed);
  const auto due = [&](uint64_t limit) {
    std::vector<Uuid> found;
    for (const auto& row : sandboxes().list_sandboxes_due(noon, limit).value())
      found.push_back(row.id);
    return found;
  };
  // Sandbox 3 is due exactly at `noon` and counts, while sandbox 4 misses by one nanosecond.
  // Sandbox 5 was given no deadline here and does not appear.
  EXPECT_EQ(due(10), (std::vector<Uuid>{id(1), id(2), id(3)}));
  // A limit of 0 is raised to one row, not read as an empty page or as no limit.
  EXPECT_EQ(due(0), (std::vector<Uuid>{id(1)}));
}

TEST_F(SandboxTransitions, RuntimeChangesKeepTheStateAndWriteNoEntry) {
  sandbox(1);
  const Time created = sandboxes().get_sandbox(id(1)).value().created_at;
  clock.sleep(50s);
  auto row = sandboxes().set_sandbox_lifecycle(id(1), 1, 3600, 30, clock.now()).value();
  EXPECT_EQ(row.lifecycle.deadline_at, created + 3600s);  // from creation, not from now
  EXPECT_EQ(row.generation, 2U);
  // A lifetime too long to add to the creation time ends at the latest time a sandbox can hold,
  // where plain addition would wrap. The empty idle timeout clears the 30 seconds set before.
  row = sandboxes()
            .set_sandbox_lifecycle(id(1), {}, std::numeric_limits<uint64_t>::max(), {}, clock.now())
            .value();
  EXPECT_EQ(row.lifecycle.deadline_at, latest_sandbox_time());
  EXPECT_EQ(row.lifecycle.idle_timeout_secs, std::nullopt);

  // Touching and extending depend on the state and refuse a creating sandbox, while the lifecycle
  // call above accepted one. Here that call fails on its generation alone: two accepted changes
  // took it from 1 to 3.
  EXPECT_UNCHANGED(store, {
    EXPECT_EQ(store_text(sandboxes().touch_sandbox_activity(id(1), clock.now())),
              refused(1, "is creating, not one of the expected states"));
    EXPECT_EQ(store_text(sandboxes().extend_sandbox_deadline(id(1), {}, clock.now(), clock.now())),
              refused(1, "is creating, not one of the expected states"));
    EXPECT_EQ(store_text(sandboxes().set_sandbox_lifecycle(id(1), 1, 60, {}, clock.now())),
              refused(1, "moved to generation 3 (expected 1)"));
    EXPECT_EQ(store_text(sandboxes().touch_sandbox_activity(id(9), clock.now())), "not found");
  });

  put_state(id(1), Ready);
  const Time active = sandboxes().get_sandbox(id(1)).value().last_activity_at;
  // An activity time 10 seconds in the past leaves `last_activity_at` alone, yet the call still
  // counts as a change: `updated_at` takes the time passed in, even though it is earlier, and the
  // generation goes up.
  row = sandboxes().touch_sandbox_activity(id(1), active - 10s).value();
  EXPECT_EQ(row.last_activity_at, active);  // never back
  EXPECT_EQ(row.updated_at, active - 10s);
  EXPECT_EQ(row.generation, 4U);

  set_deadline(id(1), clock.now() + 100s);
  // Asking for 10 seconds ahead when 100 are already set keeps the 100, but the generation still
  // rises from 4 to 5.
  row = sandboxes().extend_sandbox_deadline(id(1), 4, clock.now() + 10s, clock.now()).value();
  EXPECT_EQ(row.lifecycle.deadline_at, clock.now() + 100s);  // never in
  EXPECT_EQ(row.generation, 5U);
  // With no deadline to compare against, an extension simply sets the one asked for.
  set_deadline(id(1), std::nullopt);
  put_state(id(1), Paused);
  EXPECT_EQ(sandboxes()
                .extend_sandbox_deadline(id(1), {}, clock.now() + 10s, clock.now())
                .value()
                .lifecycle.deadline_at,
            clock.now() + 10s);
  put_state(id(1), Reaping);
  EXPECT_EQ(store_text(sandboxes().extend_sandbox_deadline(id(1), {}, clock.now(), clock.now())),
            refused(1, "is reaping, not one of the expected states"));
  put_state(id(1), Unknown);
  EXPECT_EQ(store_text(sandboxes().set_sandbox_lifecycle(id(1), {}, 1, {}, clock.now())),
            refused(1, "carries a value this version does not recognize"));

  // Domain rules are set in any state and leave the generation and times alone.
  put_state(id(1), Failed);
  // The row is read again after seeding so that the egress change is compared with its latest
  // generation and update time.
  const Sandbox before = sandboxes().get_sandbox(id(1)).value();
  row = sandboxes().set_sandbox_egress_domains(id(1), {.deny = {"x.example"}}).value();
  EXPECT_EQ(row.generation, before.generation);
  EXPECT_EQ(row.updated_at, before.updated_at);
  EXPECT_EQ(row.egress_domains.deny, std::vector<std::string>{"x.example"});
  EXPECT_EQ(store_text(sandboxes().set_sandbox_egress_domains(id(9), {})), "not found");
  // The row has been through Ready, Paused, Reaping, Unknown and Failed by seeding, and the ledger
  // still holds only its first entry: none of the runtime calls reconciled it.
  EXPECT_EQ(events(id(1)), (std::vector<std::string>{"created:creating"}));
}

}  // namespace
}  // namespace corvel::store::mem
