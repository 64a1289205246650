// The grouped root help and the agent guide, over one small tree.
#include <gmock/gmock.h>

#include "corvel-args/parser.hpp"
#include "corvel-cli-core/help.hpp"
#include "corvel-cli-core/llms.hpp"

namespace corvel::cli {
namespace {

using args::Args;
using args::Command;
using args::command;
using args::group;

struct Globals {
  std::string format;
  bool json = false;

  void declare(Args& a) {
    a.add(format, "-f, --format <FORMAT>").one_of({"table", "json"}).defaults_to("table").global();
    a.heading("Output");
    a.add(json, "--json", "Emit\n  JSON").global();
  }
};

struct Show {
  std::vector<std::string> names, keys, tags;
  std::string zone, note;

  void declare(Args& a) {
    a.add(zone, "--zone <ZONE>", "Where");
    a.add(names, "<NAME>").required();
    a.add(keys, "--key <KEY>", "Repeatable: keys");
    a.add(tags, "--tag <TAG>");
    a.add(note, "--note <NOTE>").defaults_to("");
  }
};

Result<> plain(int&) {
  return {};
}

Result<> show(int&, const Show&) {
  return {};
}

std::string layout(const Command& root) {
  const help::Group groups[] = {{"Compute", {"i", "nothing"}}, {"Other", {"whoami"}}};
  return help::root_template(root, "tool", groups);
}

bool switch_is_on = false;

constexpr Command SNAP[] = {command<plain>("take", "Take one")};
constexpr Command INSTANCE[] = {
    command<plain>("mfa").hidden_unless([] { return switch_is_on; }),
    command<show>("show", "Show some").details("In full.\n"),
    group("snap", "Snapshots", SNAP),
};
constexpr Command COMMANDS[] = {
    group("inst", "Manage instances. Hidden ones too.", INSTANCE).alias("i"),
    command<plain>("whoami", "Who you are..."),
    command<plain>("a-long-hidden-name").hidden(),
};
constexpr Command ROOT =
    group("tool", "A tool", COMMANDS).arguments<Globals>().help_template(layout);

TEST(GroupedHelp, ListsCommandsUnderTheToolsHeadings) {
  const std::string_view words[] = {"--help"};
  EXPECT_EQ(args::parse(ROOT, words).error().text, R"(A tool

Usage: tool [OPTIONS] <COMMAND>

Compute:
  inst (i)  Manage instances

Other:
  whoami    Who you are

Run `tool <COMMAND> --help` for a command's flags; `help` alone repeats this.

Options:
  -f, --format <FORMAT>  [default: table] [possible values: table, json]
  -h, --help             Print help

Output:
      --json  Emit
                JSON
)");
}

TEST(GroupedHelp, ChecksTheGroupsAgainstTheTree) {
  auto check = [](std::vector<std::string_view> entries) {
    const help::Group groups[] = {{"All", entries}};
    Result<> checked = help::check_groups(ROOT, groups);
    return checked ? "" : checked.error().message();
  };
  EXPECT_EQ(check({"whoami", "inst"}), "");
  EXPECT_EQ(check({"nothing"}), "the help groups name `nothing`, which is not a command");
  EXPECT_EQ(check({"a-long-hidden-name"}), "`a-long-hidden-name` has no about text");
  EXPECT_EQ(check({"i", "whoami"}), "`inst` must appear in exactly one help group");
  EXPECT_EQ(check({"inst", "whoami", "whoami"}), "`whoami` must appear in exactly one help group");
}

TEST(AgentGuide, IndexesEveryVisibleCommand) {
  EXPECT_EQ(llms::render_index("# tool\n\n\n", ROOT),
            "# tool\n\n## Commands\n\nEach group's verbs, with required arguments only. "
            "`tool <COMMAND> --help` lists a command's flags; "
            "`tool llms-full.txt` lists every flag of every command.\n\n"
            "- `tool inst` (i): Manage instances. `show --zone <ZONE> <NAME>...`\n"
            "- `tool inst snap`: Snapshots. `take`\n"
            "- `tool whoami`: Who you are\n");
}

TEST(AgentGuide, ListsRevealedCommandsLast) {
  switch_is_on = true;
  std::string index = llms::render_index("", ROOT);
  switch_is_on = false;

  EXPECT_THAT(index, testing::HasSubstr("Who you are\n- `tool inst` (i): Manage instances. "
                                        "`show --zone <ZONE> <NAME>...`, `mfa`\n"));
}

TEST(AgentGuide, DescribesEveryFlag) {
  EXPECT_THAT(llms::render_full("# tool\n", ROOT), testing::StartsWith(R"(# tool

## Command reference

### Global flags

Accepted before or after any subcommand.

- `-f, --format <FORMAT>` (one of: table, json; default: table)
- `--json`: Emit JSON

### tool inst

Manage instances. Hidden ones too.

Alias: i

Subcommands: show, snap

Usage: `tool inst [OPTIONS] <COMMAND>`

### tool inst show

Show some

In full.

Usage: `tool inst show [OPTIONS] --zone <ZONE> <NAME>...`

- `--zone <ZONE>`: Where (required)
- `<NAME>...`
- `--key <KEY>`: Repeatable: keys
- `--tag <TAG>` (repeatable)
- `--note <NOTE>`

### tool inst snap
)"));
}

}  // namespace
}  // namespace corvel::cli
