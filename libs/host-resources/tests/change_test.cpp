/*
 * Pins down the printed form of changes and plans, what counts as a change or as destructive, the
 * check for duplicate ids, and when colour is used. The display tests compare whole strings, so a
 * single altered space or escape sequence fails them. The colour test swaps the process's stdout
 * for a pseudo-terminal and must put it back before it checks anything.
 */
#include "host-resources/change.hpp"

#include <cstdlib>

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

namespace host_resources::change {
namespace {

TEST(Change, PrintsEachKindWithItsValues) {
  struct Row {
    Change change;
    std::string plain;
    // Left empty, the coloured form is not checked for that row.
    std::string coloured;
  };
  // A noop prints its name alone: "up to date" appears in neither form. The colour codes wrap only
  // the sign and the name, never the value lines.
  const std::vector<Row> rows = {
      {Change::noop("content", "up to date"), "  = content\n", "  \x1b[2m= content\x1b[0m\n"},
      {Change::create("exists", "/a"), "  + exists\n      /a\n",
       "  \x1b[32m+ exists\x1b[0m\n      /a\n"},
      {Change::remove("exists", "/a"), "  - exists\n      /a\n",
       "  \x1b[31m- exists\x1b[0m\n      /a\n"},
      {Change::update("mode", "0600", "0644"), "  ~ mode\n      before: 0600\n      after:  0644\n",
       "  \x1b[33m~ mode\x1b[0m\n      before: 0600\n      after:  0644\n"},
      // Value lines stand even for empty values.
      {Change::update("restart", "", "triggered by file:/a"),
       "  ~ restart\n      before: \n      after:  triggered by file:/a\n", ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(display(row.change, false), row.plain);
    if (!row.coloured.empty()) EXPECT_EQ(display(row.change, true), row.coloured);
  }
}

TEST(Change, DestructiveMeansUpdateOrDelete) {
  // The colon in the name is kept as it is, so the id is simply the kind, a colon and the name.
  auto set = ChangeSet::for_resource("zone", "a:b", true);
  EXPECT_EQ(set.id, "zone:a:b");
  EXPECT_FALSE(set.has_changes());
  set.push(Change::noop("zone", "x"));
  EXPECT_FALSE(set.has_changes());
  set.push(Change::create("zone", "x"));
  EXPECT_TRUE(set.has_changes());
  // A creation counts as a change but not as destructive, which is what lets `Setup::apply` go
  // ahead without asking. The update below tips it.
  EXPECT_FALSE(set.has_destructive());
  set.push(Change::update("image", "a", "b"));
  EXPECT_TRUE(set.has_destructive());
}

TEST(ChangeSet, PrintsEverySetAndCountsAllButNoops) {
  auto file = ChangeSet::for_resource("file", "/etc/a", false);
  file.push(Change::create("exists", "/etc/a"));
  file.push(Change::noop("content", "up to date"));
  auto zone = ChangeSet::for_resource("zone", "web", false);
  zone.push(Change::update("image", "u1", "u2"));
  zone.push(Change::remove("zone", "web"));
  zone.push(Change::remove("zone", "old"));
  // The middle set has no changes, yet its heading is still expected in the output.
  const std::vector sets = {file, ChangeSet::for_resource("env", "/etc/e", false), zone};

  // The totals run across all the sets: one creation from the file, one update and two removals
  // from the zone. The file's "content" noop is printed but counted nowhere.
  EXPECT_EQ(display(sets, false),
            "file:/etc/a\n  + exists\n      /etc/a\n  = content\n"
            "env:/etc/e\n"
            "zone:web\n  ~ image\n      before: u1\n      after:  u2\n"
            "  - zone\n      web\n  - zone\n      old\n"
            "\nplan: 1 to create, 1 to change, 2 to destroy\n");
  // Even an empty plan prints its summary line.
  EXPECT_EQ(display(std::vector<ChangeSet>{}, false),
            "\nplan: 0 to create, 0 to change, 0 to destroy\n");
}

TEST(ChangeSet, NamesEachDuplicatedIdOnceInByteOrder) {
  std::vector<ChangeSet> sets;
  // "b" comes three times, "a" twice and "c" once, so the message names a and b once each, with a
  // first although b was met earlier.
  for (const auto* name : {"b", "a", "b", "c", "a", "b"})
    sets.push_back(ChangeSet::for_resource("file", name, false));
  EXPECT_EQ(ChangeSet::check_unique_ids(sets).error().joined(),
            "duplicate resource id(s) in plan: file:a, file:b");
  // Leaves "b" and "a", which are distinct.
  sets.resize(2);
  EXPECT_TRUE(ChangeSet::check_unique_ids(sets));
}

// Colour only on a terminal, and any NO_COLOR, even an empty one, turns it off.
TEST(ChangeSet, ColoursOnlyATerminalWithoutNoColor) {
  ::unsetenv("NO_COLOR");
  // Keeps the real stdout open under another descriptor, so that it can be restored after the
  // swap.
  const int saved = ::dup(STDOUT_FILENO);
  int controller = -1, terminal = -1;
  ASSERT_EQ(::openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);

  ::dup2(terminal, STDOUT_FILENO);
  // Only stored for now and checked once stdout is back, since the report of a failed expectation
  // would otherwise go to the pseudo-terminal and be lost.
  const bool on_terminal = colour_wanted();
  ::setenv("NO_COLOR", "", 1);
  const bool with_no_color = colour_wanted();
  ::dup2(saved, STDOUT_FILENO);
  ::unsetenv("NO_COLOR");
  ::close(controller);
  ::close(terminal);
  ::close(saved);

  EXPECT_TRUE(on_terminal);
  EXPECT_FALSE(with_no_color);
  // NO_COLOR is unset again by now, so a refusal here can come only from stdout not being a
  // terminal. When the tests run on a terminal, there is nothing to check.
  if (!::isatty(STDOUT_FILENO)) EXPECT_FALSE(colour_wanted());
}

}  // namespace
}  // namespace host_resources::change
