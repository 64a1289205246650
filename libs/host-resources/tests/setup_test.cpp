/*
 * Runs the driver's apply and destroy over recorders, so no resource is really touched. A run
 * plans without applying, prints the changes and their totals, asks for consent where existing
 * things would change or go, and then makes the applying pass. The tests follow this through three
 * traces: the shared log of plan calls, the list of questions asked and the captured standard
 * output.
 */
#include "host-resources/setup.hpp"

#include <gmock/gmock.h>

#include "host-resources/tests/recorder.hpp"

namespace host_resources::setup {
namespace {

using change::Change;
using host_resources::testing::Recorder;
using host_resources::testing::Visit;
using ::testing::HasSubstr;
// gtest's fixtures have a member of that name.
using Driver = host_resources::setup::Setup;

struct SetupDriver : ::testing::Test {
  // Shared with the recorders a test adds, which append to it.
  std::shared_ptr<std::vector<Visit>> log = std::make_shared<std::vector<Visit>>();
  std::vector<std::string> asked;

  // Makes a prompt that gives a fixed answer and notes each question. It keeps a pointer to the
  // fixture, so it must not outlive the test.
  Confirm answering(Result<bool> answer) {
    return [this, answer](std::string_view question) {
      asked.emplace_back(question);
      return answer;
    };
  }
  // Counts plan calls made with apply set, over all recorders; with a single recorder that is the
  // number of applying passes.
  size_t applied() const { return std::ranges::count(*log, true, &Visit::apply); }

  template <class Call>
  std::pair<Result<Outcome>, std::string> printed(Call call) {
    ::testing::internal::CaptureStdout();
    // The call has to finish before the capture is collected, or its output would be missing.
    auto outcome = call();
    return {std::move(outcome), ::testing::internal::GetCapturedStdout()};
  }
};

TEST_F(SetupDriver, CreationsAloneApplyWithoutAsking) {
  Driver setup;
  setup.root.add(Recorder("a", log));
  // The prompt would say no, so an Applied outcome shows that it was not consulted.
  const auto [outcome, out] = printed([&] { return setup.apply(false, answering(false)); });
  EXPECT_EQ(outcome.value(), Outcome::Applied);
  EXPECT_EQ(out, "test:a\n  + exists\n      a\n\nplan: 1 to create, 0 to change, 0 to destroy\n");
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(applied(), 1);
}

TEST_F(SetupDriver, ADeclinedUpdateChangesNothingAndSaysSo) {
  Driver setup;
  // Any update needs consent, unlike the creation in the test above.
  setup.root.add(Recorder("a", log, Change::update("mode", "0600", "0644")));
  const auto [outcome, out] = printed([&] { return setup.apply(false, answering(false)); });
  EXPECT_EQ(outcome.value(), Outcome::Declined);
  EXPECT_THAT(out, HasSubstr("to destroy\naborted; nothing was changed.\n"));
  EXPECT_EQ(asked, std::vector<std::string>{"Apply the changes above? This modifies existing "
                                            "resources."});
  EXPECT_EQ(applied(), 0);

  // With a yes, or with assume_yes, it applies; a prompt that fails names which one.
  EXPECT_EQ(printed([&] { return setup.apply(false, answering(true)); }).first.value(),
            Outcome::Applied);
  EXPECT_EQ(printed([&] { return setup.apply(true, answering(false)); }).first.value(),
            Outcome::Applied);
  // One applying pass for the yes and one for assume_yes, whose prompt would have refused.
  EXPECT_EQ(applied(), 2);
  const auto refused =
      printed([&] { return setup.apply(false, answering(corvel::fail("not a terminal"))); }).first;
  // A failed prompt is an error and not a refusal, and gets the name of the confirmation in front.
  EXPECT_EQ(refused.error().joined(), "apply confirmation: not a terminal");
}

TEST_F(SetupDriver, NothingToDoStillMakesTheApplyingPass) {
  Driver setup;
  setup.root.add(Recorder("a", log, Change::noop("exists", "a")));
  EXPECT_EQ(printed([&] { return setup.apply(false, answering(false)); }).first.value(),
            Outcome::NothingToDo);
  // The planned change is a noop, yet the resource is still visited with apply set.
  EXPECT_EQ(applied(), 1);

  // A driver without resources still prints its totals.
  const auto [outcome, out] = printed([&] { return Driver().apply(false, answering(false)); });
  EXPECT_EQ(outcome.value(), Outcome::NothingToDo);
  EXPECT_EQ(out, "\nplan: 0 to create, 0 to change, 0 to destroy\n");
}

TEST_F(SetupDriver, DestroyOfWhatIsAbsentAsksNothing) {
  Driver setup;
  setup.root.add(Recorder("a", log)).add(Recorder("b", log));
  const auto [outcome, out] = printed([&] { return setup.destroy(false, answering(true)); });
  EXPECT_EQ(outcome.value(), Outcome::NothingToDo);
  // The listing runs backwards, b before a, because teardown goes against the order of adding.
  EXPECT_EQ(out,
            "test:b\n  = absent\ntest:a\n  = absent\n\n"
            "plan: 0 to create, 0 to change, 0 to destroy\nnothing to destroy.\n");
  EXPECT_TRUE(asked.empty());
  // Unlike apply, destroy makes no applying pass when nothing is left to remove.
  EXPECT_EQ(applied(), 0);
}

TEST_F(SetupDriver, DestroyAsksThenTearsDownLastFirst) {
  Driver setup;
  setup.root.add(Recorder("a", log, Change::remove("exists", "a")))
      .add(Recorder("b", log, Change::remove("exists", "b")));
  EXPECT_EQ(printed([&] { return setup.destroy(false, answering(false)); }).first.value(),
            Outcome::Declined);
  // The refusal stops the run after the planning pass, so no recorder has seen apply.
  EXPECT_EQ(applied(), 0);

  const auto [outcome, out] = printed([&] { return setup.destroy(false, answering(true)); });
  EXPECT_EQ(outcome.value(), Outcome::Applied);
  EXPECT_THAT(out, HasSubstr("2 to destroy\nteardown complete.\n"));
  EXPECT_EQ(asked.back(), "Tear down the resources above? This is destructive.");
  // The resource added first is torn down last, so that what was built on it is gone by then.
  EXPECT_EQ(log->back().id, "a");
  EXPECT_EQ(printed([&] { return setup.destroy(false, answering(corvel::fail("not a terminal"))); })
                .first.error()
                .joined(),
            "destroy confirmation: not a terminal");
}

TEST_F(SetupDriver, ADuplicatedIdStopsEveryCallBeforeAnythingIsPrinted) {
  Driver setup;
  setup.root.add(Recorder("a", log)).add(Recorder("a", log));
  // The id is the change set's, with its type in front, and not the bare name given to the
  // recorder.
  const std::string message = "duplicate resource id(s) in plan: test:a";
  EXPECT_EQ(setup.plan_changes(false).error().joined(), message);
  for (const bool teardown : {false, true}) {
    const auto [outcome, out] = printed([&] {
      // Consent is assumed in both directions, so the duplicate alone stops the run.
      return teardown ? setup.destroy(true, answering(true)) : setup.apply(true, answering(true));
    });
    EXPECT_EQ(outcome.error().joined(), message);
    EXPECT_EQ(out, "");
  }
  // The planning pass may visit the recorders, but the duplicate must end the run before any
  // applying pass.
  EXPECT_EQ(applied(), 0);
}

}  // namespace
}  // namespace host_resources::setup
