/*
 * Runs `resume` against a temporary state directory, for an install that is applying, one that has
 * finished and a machine without a pool. The fixture leaves the context without a runner, so no
 * test can start a real run.
 */
#include "corvel-setupd/service/start/start_modes.hpp"

#include <gtest/gtest.h>

#include "corvel-base/file.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-record/json.hpp"

namespace corvel::setupd {
namespace {

/// A service whose state directory holds approved answers, on a machine that has its pool.
struct Resumed {
  TempDir dir = TempDir::create().value();
  Ctx ctx;

  Resumed() {
    ctx.apply_config.state_dir = dir.path();
    ctx.events = std::make_shared<EventLog>(std::nullopt);
    // The path is relative, so the tests need a working directory from which it reaches the
    // examples.
    auto facts = read_file("../../../examples/single-node/facts.json").value();
    // The last brace closes the outer object, so the pool becomes its final member: `{"a": 1}`
    // would turn into `{"a": 1, "pool": {"name": "zones"}}`.
    facts.insert(facts.rfind('}'), R"(, "pool": {"name": "zones"})");
    EXPECT_TRUE(write_atomic(dir.path() / "facts.json", facts));
    ctx.facts_path = dir.path() / "facts.json";
    EXPECT_TRUE(write_atomic(ctx.apply_config.answers_path(),
                             read_file("../../../examples/single-node/answers.json").value()));
  }
};

TEST(Resume, LeavesAnInstallThatIsAlreadyApplyingToItsRun) {
  Resumed resumed;
  // Without a runner `start_saved` fails; `resume` reports success all the same because the state
  // is `Applying`.
  resumed.ctx.events->set_state(InstallState::Applying);
  EXPECT_TRUE(resume(resumed.ctx));
  EXPECT_EQ(resumed.ctx.events->state(), InstallState::Applying);
  EXPECT_TRUE(resumed.ctx.events->since(0).events.empty());
}

TEST(Resume, AFinishedInstallIsCompleteAndOneWithoutAPoolIsRefused) {
  Resumed finished;
  ASSERT_TRUE(write_atomic(finished.ctx.apply_config.complete_path(), ""));
  EXPECT_TRUE(resume(finished.ctx));
  EXPECT_EQ(finished.ctx.events->state(), InstallState::Complete);

  Resumed unpooled;
  // The example facts as they stand, without the pool that the fixture adds.
  unpooled.ctx.facts_path = "../../../examples/single-node/facts.json";
  EXPECT_EQ(resume(unpooled.ctx).error().joined(),
            "the install stopped before the machine restarted from its disks; restart it from the "
            "install media and start again");
  EXPECT_EQ(unpooled.ctx.events->state(), InstallState::AwaitingApproval);
}

}  // namespace
}  // namespace corvel::setupd
