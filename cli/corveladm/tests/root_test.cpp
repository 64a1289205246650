/*
 * Checks the declared command tree under `ROOT`, its help groups and its rendered help text,
 * without running any command.
 */
#include "corveladm/root.hpp"

#include <gmock/gmock.h>

#include "corvel-args/check.hpp"

namespace corveladm {
namespace {

TEST(Root, EveryCommandIsSoundlyDeclared) {
  EXPECT_THAT(args::check_tree(ROOT), testing::IsEmpty());
}

TEST(Root, EveryCommandStandsInOneHelpGroup) {
  const auto checked = help::check_groups(ROOT, help_groups());
  EXPECT_TRUE(checked) << checked.error().message();
}

TEST(Root, HelpListsEveryVisibleCommandAndNoOther) {
  const auto help = ROOT.help_template()(ROOT);
  for (const Command* command : ROOT.subcommands()) {
    // The line break and the spaces around the label make it match as a whole entry, not as a
    // piece of another one.
    const bool listed = help.contains(fmt::format("\n  {}  ", help::label(*command)));
    EXPECT_EQ(listed, !command->is_hidden()) << command->name();
  }
}

}  // namespace
}  // namespace corveladm
