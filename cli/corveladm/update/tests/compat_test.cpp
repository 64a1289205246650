/*
 * Tests the check that compares the fleet API versions agents speak with those a control plane
 * serves. The cases cover undeclared versions, nodes inside and outside the run, and runs that
 * keep the control plane. They pin the exact wording and order of the messages as well as the
 * suggested remedy.
 */
#include "corveladm/update/compat.hpp"

#include <gmock/gmock.h>

namespace corveladm::compat {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using V = std::vector<std::string>;

// An unset value means nothing was declared, which gives a warning at most. An empty list `V{}` is
// a declaration of no versions and counts as incompatible.
const Versions NONE;

TEST(Compat, AnUndeclaredServingSideIsTheOnlyWarning) {
  const std::vector<NodeAgent> nodes = {{"cn1", NONE, true}};
  // The serving side is the new control plane when the run replaces it, else the current one. The
  // other side declares a version here, to show that it does not fill the gap.
  for (const bool replaces : {true, false}) {
    const Versions declared = V{"1"};
    const auto report = check({.nodes = nodes,
                               .control_plane = replaces ? declared : NONE,
                               .new_control_plane = replaces ? NONE : declared,
                               .target_agent = NONE,
                               .replaces_control_plane = replaces});
    EXPECT_THAT(report.warnings,
                ElementsAre(std::string(replaces ? "the new control plane" : "the control plane") +
                            " declares no fleet API versions; agent compatibility is not checked"));
    EXPECT_THAT(report.incompatible, IsEmpty());
    EXPECT_FALSE(report.suggestion);
  }
}

TEST(Compat, AgentsFirstWhenEveryNodeIsInTheRun) {
  // The target agent speaks both 1 and 2, so refreshed agents can talk to the old control plane
  // and then to the new one. That makes agents first a workable order.
  const Versions old_cp = V{"1"}, new_cp = V{"2"}, target = V{"1", "2"};
  std::vector<NodeAgent> nodes = {{"cn1", V{"1"}, true}, {"cn2", V{"1"}, true}};
  const CompatInput input{nodes, old_cp, new_cp, target, true};
  auto report = check(input);
  EXPECT_THAT(
      report.incompatible,
      ElementsAre("cn1: its agent speaks 1 and the new control plane serves 2; it is cut off "
                  "until its agent is refreshed",
                  "cn2: its agent speaks 1 and the new control plane serves 2; it is cut off "
                  "until its agent is refreshed"));
  EXPECT_EQ(report.suggestion,
            "update the agents first (`corveladm update agents`), then the "
            "control plane (`corveladm update corveld`)");

  // `input` sees this change without being rebuilt, so it must refer to `nodes` and not hold a
  // copy.
  nodes[1].in_run = false;
  report = check(input);
  EXPECT_THAT(report.incompatible[1], ::testing::EndsWith("; this run leaves it behind"));
  EXPECT_EQ(report.suggestion, "include cn2 in the run (drop --hold, or add --cn)");
}

TEST(Compat, ReportsInOrderAndComparesBytes) {
  // "2" and "2.0" differ because versions are compared as text, not as numbers. So cn4 is
  // reported, while cn5 with "2.0" matches.
  const Versions served = V{"2.0"}, target = V{"2"}, empty = V{};
  const std::vector<NodeAgent> nodes = {
      {"cn1", NONE, true},    {"cn2", V{}, false},     {"cn3", NONE, false},
      {"cn4", V{"2"}, false}, {"cn5", V{"2.0"}, true}, {"cn6", NONE, false},
  };
  const auto report = check({nodes, NONE, served, target, true});
  EXPECT_THAT(report.incompatible,
              ElementsAre("cn2: its agent speaks none and the new control plane serves 2.0; this "
                          "run leaves it behind",
                          "cn4: its agent speaks 2 and the new control plane serves 2.0; this run "
                          "leaves it behind",
                          "the target agent speaks 2 and the new control plane serves 2.0"));
  EXPECT_THAT(report.warnings,
              ElementsAre("no fleet API declaration for the agent on cn1, cn3, cn6; not checked"));
  EXPECT_EQ(report.suggestion, "include cn2 in the run (drop --hold, or add --cn)");

  // The new control plane now declares an empty list, so cn5 joins cn2 and cn4 as the third
  // incompatible node. The undeclared target agent moves from the errors to the warnings.
  const auto bare = check({nodes, NONE, empty, NONE, true});
  EXPECT_THAT(bare.incompatible[2], ::testing::HasSubstr("serves none"));
  EXPECT_THAT(bare.warnings, ElementsAre("the target agent declares no fleet API versions",
                                         ::testing::StartsWith("no fleet API declaration")));
}

TEST(Compat, KeepingTheControlPlaneComparesNoNode) {
  const Versions served = V{"1"}, target = V{"3"};
  // Neither node speaks the served version 1, yet neither is reported, because a kept control
  // plane changes nothing for them.
  const std::vector<NodeAgent> nodes = {{"cn1", V{"9"}, true}, {"cn2", V{"9"}, false}};
  const auto report = check({nodes, served, NONE, target, false});
  EXPECT_THAT(report.incompatible,
              ElementsAre("the target agent speaks 3 and the control plane serves 1"));
  EXPECT_FALSE(report.suggestion);
  EXPECT_THAT(check({{}, served, NONE, NONE, false}).warnings, IsEmpty());
}

}  // namespace
}  // namespace corveladm::compat
