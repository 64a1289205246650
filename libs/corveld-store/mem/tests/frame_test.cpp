/*
 * Checks the order of the steps a frame puts around an operation's body: an injected fault, then a
 * stateless check, then the counted store call that runs the body, and at the end the wake and the
 * fault for a change that landed. The fixture sends small bodies through `look` for reads and
 * `change` for writes, and the operation name given to `reads` or `writes` selects which
 * injections are consulted. Tests arm injections on the store, then judge the outcome by the error
 * text, the call counters, the manual clock and the wake ticket.
 */
#include "corveld-store/mem/frame.hpp"

#include <gtest/gtest.h>

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/mem/mem_store.hpp"
#include "corveld-store/mem/state/control.hpp"
#include "corveld-store/mem/state/storage.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// Checked at compile time: the operation's faults are looked up under the shorter name
// `create_sandbox`, which a later test relies on, and `job_queue_seq` consults no fault at all.
static_assert(hooks_of("create_sandbox_with_id", true).name == "create_sandbox");
static_assert(!hooks_of("job_queue_seq", false).fault);

// Operations of the table, stood in for by bodies that touch only the bookkeeping fields.
class FrameTest : public testing::Test {
 protected:
  Result<uint64_t> get_job() {
    return frame().look(reads("get_job"), [](const Inner& inner) -> Result<uint64_t> {
      return inner.control->job_queue_seq;
    });
  }
  // The body is the same as in `get_job`; what differs is the name, which gives this operation a
  // delay hook that `get_job` lacks.
  Result<uint64_t> get_instance() {
    return frame().look(reads("get_instance"), [](const Inner& inner) -> Result<uint64_t> {
      return inner.control->job_queue_seq;
    });
  }
  // A refusal returns before the increment, so it leaves the number as it was. A success returns
  // the new number and names `peer_move_appended` as the signal to wake, which lets tests tell a
  // landed change from one that did not land.
  Result<uint64_t> bump(const Hooks& hooks, bool refuse = false) {
    return frame().change(
        hooks,
        [&](Inner& inner) -> Result<uint64_t> {
          if (refuse) return conflict("refused");
          return ++inner.storage->peer_move_seq;
        },
        &frame().wake.peer_move_appended);
  }
  uint64_t peer_move_seq() {
    uint64_t seq = 0;
    store.inspect([&](const Inner& inner) { seq = inner.storage->peer_move_seq; });
    return seq;
  }
  Frame& frame() { return store.frame(); }

  // Declared before `store` because members are initialised in declaration order and the store's
  // constructor takes the clock.
  ManualClock clock;
  MemStore store{clock, random_bytes, {.checked = true}};
};

TEST_F(FrameTest, AnArmedFaultFailsExactlyItsCountBeforeTheLock) {
  store.fail_next("get_job", 2);
  for (int i = 0; i < 2; ++i) {
    const auto failed = get_job();
    ASSERT_FALSE(failed);
    EXPECT_EQ(store_text(failed.error()), "store backend error: injected fault in get_job");
    EXPECT_EQ(failed.error().source(), std::nullopt);
  }
  // Both failed calls stopped before the lock, so neither was counted; the third call finds the
  // count of 2 used up and becomes the first store call.
  EXPECT_EQ(store.store_calls(), 0U);
  EXPECT_TRUE(get_job());
  EXPECT_EQ(store.store_calls(), 1U);
  EXPECT_EQ(store.calls("get_job"), 0U);  // get_job has no delay hook
}

TEST_F(FrameTest, ArmingReplacesTheKindAndZeroDisarms) {
  store.not_found_next("get_job", 1);
  const auto missing = get_job();
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().find<StoreError>()->is<StoreError::NotFound>());

  // A name holds one armed fault at a time: arming the other kind with a count of zero also clears
  // the five failures set just before.
  store.fail_next("get_job", 5);
  store.not_found_next("get_job", 0);
  EXPECT_TRUE(get_job());

  store.fail_next("get_job_again", 1);  // a name no operation consults
  // Arming goes by the hook's name, not the operation's. This fault is therefore never met by the
  // first `bump`, while the one armed below as `create_sandbox` fails the second.
  store.fail_next("create_sandbox_with_id", 1);
  EXPECT_TRUE(get_job());
  EXPECT_TRUE(bump(writes("create_sandbox_with_id")));
  store.fail_next("create_sandbox", 1);
  EXPECT_FALSE(bump(writes("create_sandbox_with_id")));
}

TEST_F(FrameTest, ADelayIsSleptOnTheClockAndCountedEvenWhenTheCallFails) {
  store.delay("get_instance", 2s);
  store.delay("get_job", 5s);
  store.fail_next("get_instance", 1);
  EXPECT_FALSE(get_instance());
  EXPECT_TRUE(get_instance());
  // Two seconds for the failed call and two for the successful one. Had the `get_job` delay been
  // slept below, the clock would read 9 s.
  EXPECT_EQ(clock.monotonic(), 4s);
  EXPECT_EQ(store.calls("get_instance"), 2U);

  EXPECT_TRUE(get_job());  // consults no delay
  EXPECT_EQ(clock.monotonic(), 4s);
}

TEST_F(FrameTest, ACommitUnknownFiresOnlyWhereALandedFaultIsConsulted) {
  store.commit_unknown_next("fail_pending_job", 1);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(bump(writes("fail_pending_job")));
  // Still armed: it was never consumed.
  EXPECT_NE(frame().hooks().landed_fault("fail_pending_job"), std::nullopt);

  const auto name = "put_infra_zone_endpoint_convergence_if";
  store.commit_unknown_next(name, 1);
  // The body's own error comes through unchanged and does not use up the armed fault, which the
  // next `bump` then meets.
  const auto refused = bump(writes("put_infra_zone_endpoint_convergence_if"), true);
  EXPECT_EQ(store_text(refused.error()), "conflict: refused");

  // Both values are taken after the refusal, so the checks below measure the second `bump` alone.
  const uint64_t before = peer_move_seq();
  const uint64_t ticket = frame().wake.peer_move_appended.ticket();
  const auto unknown = bump(writes("put_infra_zone_endpoint_convergence_if"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(store_text(unknown.error()),
            "store backend error: injected unknown commit result in "
            "put_infra_zone_endpoint_convergence_if");
  EXPECT_EQ(peer_move_seq(), before + 1);  // the change landed
  EXPECT_NE(frame().wake.peer_move_appended.ticket(), ticket);
  EXPECT_TRUE(bump(writes("put_infra_zone_endpoint_convergence_if")));
}

TEST_F(FrameTest, ARefusedChangeWakesNobody) {
  const uint64_t ticket = frame().wake.peer_move_appended.ticket();
  EXPECT_FALSE(bump(writes("put_migration"), true));
  EXPECT_EQ(frame().wake.peer_move_appended.ticket(), ticket);
}

TEST_F(FrameTest, AChangeThatWroteNothingWakesNobodyAndLeavesTheLandedFaultArmed) {
  constexpr std::string_view name = "put_infra_zone_endpoint_convergence_if";
  store.commit_unknown_next(name, 1);
  const uint64_t ticket = frame().wake.peer_move_appended.ticket();
  // Calls `change` directly because the body must mark itself with `wrote_nothing`. The caller
  // still gets the body's value, 7; only the wake and the landed fault are skipped.
  const auto repeat = frame().change(
      writes(name),
      [&](Inner&) -> Result<uint64_t> {
        frame().wrote_nothing();
        return 7;
      },
      &frame().wake.peer_move_appended);
  EXPECT_EQ(repeat.value(), 7U);
  EXPECT_EQ(frame().wake.peer_move_appended.ticket(), ticket);
  // The mark lasts for one body: the next change lands, wakes, and meets the armed fault.
  EXPECT_FALSE(bump(writes(name)));
  EXPECT_NE(frame().wake.peer_move_appended.ticket(), ticket);
}

TEST_F(FrameTest, AStatelessCheckRunsAfterTheFaultAndBeforeTheLock) {
  int checked = 0;
  const auto check = [&](bool pass) {
    // `pass` is captured by copy because it is a parameter that ends when `check` returns, whereas
    // `checked` belongs to the test and outlives the returned function.
    return [&checked, pass]() -> Result<> {
      ++checked;
      if (!pass) return conflict("nil id");
      return {};
    };
  };
  const auto body = [](const Inner&) -> Result<int> { return 1; };

  // Three calls each get one step further: the first meets the fault with no check run, the second
  // fails its check without a store call, and the third runs the check and the body. That leaves
  // two checks and one store call.
  store.fail_next("get_job", 1);
  EXPECT_EQ(store_text(frame().look(reads("get_job"), check(false), body).error()),
            "store backend error: injected fault in get_job");
  EXPECT_EQ(checked, 0);
  EXPECT_EQ(store_text(frame().look(reads("get_job"), check(false), body).error()),
            "conflict: nil id");
  EXPECT_EQ(store.store_calls(), 0U);
  EXPECT_EQ(frame().look(reads("get_job"), check(true), body).value(), 1);
  EXPECT_EQ(store.store_calls(), 1U);
  EXPECT_EQ(checked, 2);
}

}  // namespace
}  // namespace corvel::store::mem
