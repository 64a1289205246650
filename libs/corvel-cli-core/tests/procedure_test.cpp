#include "corvel-cli-core/procedure.hpp"

#include <functional>

#include <gmock/gmock.h>

#include "corvel-cli-core/locks.hpp"

namespace corvel::cli {
namespace {

using testing::ElementsAre;

struct RecordingUi final : Ui {
  void info(std::string_view text) override {
    lines.emplace_back(text);
    on_info();
  }
  void error(std::string_view text) override { lines.emplace_back(text); }
  void step(size_t index, size_t, std::string_view) override { steps.push_back(index); }

  std::vector<std::string> lines;
  std::vector<size_t> steps;
  std::function<void()> on_info = [] {};
};

class Runner : public testing::Test {
 protected:
  /// Three steps, of which the first and the last fail.
  Result<Outcome> run(MutatingArgs flags) {
    Procedures procedures;
    procedures.push_back(simple("one", {}, [] { return fail("first"); }));
    procedures.push_back(simple("two", {}, [] { return Result<>(); }));
    procedures.push_back(simple("three", {}, [] { return fail("last"); }));
    return run_procs(std::move(procedures), {.ui = ui, .directory = dir.path()}, "tool", "test",
                     flags);
  }

  TempDir dir = TempDir::create().value();
  RecordingUi ui;
};

TEST_F(Runner, StopsAtTheFirstFailure) {
  EXPECT_THAT(run({.yes = true}).error().joined(), testing::StartsWith("step 1/3 (one) failed"));
  EXPECT_THAT(ui.steps, ElementsAre(1));
}

TEST_F(Runner, KeepsGoingAndReportsTheFirstFailure) {
  EXPECT_EQ(run({.yes = true, .keep_going = true}).error().joined(),
            "one failed (and --keep-going ran the rest): first");
  EXPECT_THAT(ui.steps, ElementsAre(1, 2, 3));
  EXPECT_EQ(ui.lines.back(), "step three failed: last; continuing");
}

TEST_F(Runner, SaysOnceThatItWaitsForTheHostLock) {
  auto held = host_lock("tool", ui, dir.path()).value();
  ui.on_info = [&] { held.reset(); };
  EXPECT_TRUE(host_lock("tool", ui, dir.path()).value());
  EXPECT_THAT(ui.lines,
              ElementsAre(fmt::format("Waiting for tool lock ({}/tool.lock)", dir.path())));
}

TEST_F(Runner, TheConfigurationLockTimesOut) {
  const auto held = ConfigLock::acquire_in(dir.path(), 0s).value();
  EXPECT_THAT(ConfigLock::acquire_in(dir.path(), 0s).error().message(),
              testing::StartsWith("timed out after 0s waiting for "));
}

}  // namespace
}  // namespace corvel::cli
