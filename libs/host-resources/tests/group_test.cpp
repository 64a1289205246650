/*
 * Builds a nested group of recorders and checks what a plan does with it: the order of visits, the
 * earlier results handed to each member, and where an error ends the run. The recorders append to
 * one shared log, and the tests read that log rather than the resources. Teardown and the fault
 * switch run over the same tree, so their orders can be compared directly.
 */
#include "host-resources/resources/group.hpp"

#include <cstdlib>

#include <gmock/gmock.h>

#include "host-resources/tests/recorder.hpp"

namespace host_resources::resources::group {
namespace {

using host_resources::testing::Recorder;
using host_resources::testing::Visit;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct Group : ::testing::Test {
  std::shared_ptr<std::vector<Visit>> log = std::make_shared<std::vector<Visit>>();

  // setup: [inner: a, b, c], file
  ResourceGroup tree() {
    auto inner = ResourceGroup("inner").add(Recorder("a", log)).add(Recorder("b", log));
    inner.add(Recorder("c", log));
    return std::move(ResourceGroup("setup").add(std::move(inner))).add(Recorder("file", log));
  }

  std::vector<std::string> order() const {
    std::vector<std::string> ids;
    for (const auto& visit : *log) ids.push_back(visit.id);
    return ids;
  }
  // Ask only for a member already visited, because the search result is dereferenced as it is. The
  // reference points into the log, so another plan or a clear ends its use.
  const Visit& visit_of(std::string_view id) const {
    return *std::ranges::find(*log, id, &Visit::id);
  }

  // The environment belongs to the whole process, so a switch left set would fail later tests that
  // apply a group.
  void TearDown() override { ::unsetenv("HOST_RESOURCES_FAULT_AFTER"); }
};

TEST_F(Group, PlansInOrderAndHandsEachMemberWhatCameBefore) {
  const auto sets = tree().plan(false, true, {}).value();
  EXPECT_EQ(sets.size(), 4);
  EXPECT_THAT(order(), ElementsAre("a", "b", "c", "file"));
  EXPECT_THAT(visit_of("b").prior, ElementsAre("test:a"));
  // Results cross the group boundary: file sits outside inner and still sees its three members.
  EXPECT_THAT(visit_of("file").prior, ElementsAre("test:a", "test:b", "test:c"));
}

TEST_F(Group, TearsDownInReverseAtEveryLevel) {
  const auto sets = tree().plan(true, false, {}).value();
  EXPECT_EQ(sets.front().id, "test:file");
  EXPECT_THAT(order(), ElementsAre("file", "c", "b", "a"));
  // What came before follows the teardown order, so b sees file from the outer group and then c.
  EXPECT_THAT(visit_of("b").prior, ElementsAre("test:file", "test:c"));
}

TEST_F(Group, AnEmptyGroupPlansNothing) {
  EXPECT_THAT(ResourceGroup("none").plan(false, true, {}).value(), IsEmpty());
}

TEST_F(Group, AFailingMemberStopsTheRestAndItsErrorPassesUnchanged) {
  Recorder broken("b", log);
  broken.fails = true;
  auto group = ResourceGroup("g").add(Recorder("a", log)).add(std::move(broken));
  group.add(Recorder("c", log));
  // The text carries no group name in front of the member's own error.
  EXPECT_EQ(group.plan(false, true, {}).error().joined(), "b broke");
  EXPECT_THAT(order(), ElementsAre("a", "b"));
}

TEST_F(Group, TheFaultSwitchFailsRightAfterTheNamedMemberOnlyWhenApplying) {
  ::setenv("HOST_RESOURCES_FAULT_AFTER", "b", 1);
  EXPECT_EQ(tree().plan(false, false, {}).value().size(), 4);  // a dry run ignores it
  // Trees built by the fixture share this log, so the four dry-run visits must go before the next
  // order is checked.
  log->clear();

  EXPECT_EQ(tree().plan(false, true, {}).error().joined(),
            "fault injection: simulated failure after applying `b`");
  EXPECT_THAT(order(), ElementsAre("a", "b"));

  // A group's id fails after the whole group; a name of nothing changes nothing.
  log->clear();
  ::setenv("HOST_RESOURCES_FAULT_AFTER", "inner", 1);
  EXPECT_FALSE(tree().plan(false, true, {}));
  EXPECT_THAT(order(), ElementsAre("a", "b", "c"));
  log->clear();
  ::setenv("HOST_RESOURCES_FAULT_AFTER", "nobody", 1);
  EXPECT_TRUE(tree().plan(false, true, {}));
  ::setenv("HOST_RESOURCES_FAULT_AFTER", "b\xff", 1);
  // The extra byte makes the value invalid UTF-8; it is not taken for b and raises no error.
  EXPECT_TRUE(tree().plan(false, true, {}));
}

}  // namespace
}  // namespace host_resources::resources::group
