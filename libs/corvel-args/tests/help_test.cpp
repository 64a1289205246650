/*
 * Checks help text by two routes: rendering a node of the sample tree directly, and parsing a line
 * whose answer comes back as an Exit that carries the help. The direct route allows a choice of
 * width, and the parsed route also shows the exit status.
 */
#include "corvel-args/help.hpp"

#include <gmock/gmock.h>

#include "corvel-args/tests/sample.hpp"
#include "corvel-base/text.hpp"

namespace corvel::args::sample {
namespace {

using testing::HasSubstr;
using testing::Not;

// An empty name renders `vpc` itself; another name must be a subcommand of `vpc`, since the lookup
// is dereferenced unchecked. The nodes are linked by pointers to their parents, so `root` and
// `vpc` have to live until the rendering is done.
std::string help_of(std::string_view name, HelpLength length, size_t width = UNLIMITED_WIDTH) {
  Node root(ROOT);
  Node vpc(*ROOT.find_subcommand("vpc"), &root);
  if (name.empty()) return render_help(vpc, length, width);
  return render_help(Node(*vpc.command().find_subcommand(name), &vpc), length, width);
}

TEST(Help, ListsArgumentsUnderTheirHeadings) {
  EXPECT_EQ(help_of("delete", HelpLength::Short), R"(Delete a VPC

Usage: tool vpc delete [OPTIONS] <VPC>

Arguments:
  <VPC>  Its name

Options:
      --resume <FILE>
      --timeout <SECS>  Give up [default: 60]
  -v, --verbose
  -h, --help            Print help

Confirmation:
  -n, --dry-run  Print the plan
  -y, --yes      [aliases: --force]

Output:
  -j, --json         Emit JSON
  -s, --sort <COLS>
)");
}

TEST(Help, ShowsTheLongerTextsOnlyInItsLongForm) {
  std::string brief = help_of("create", HelpLength::Short);
  std::string full = help_of("create", HelpLength::Long);

  // The braces in `{usage}` must come out as written, which shows that the details are not used as
  // a format string.
  for (const char* text : {"Create a VPC\n\nIt starts {usage} empty.\n", "one to three"}) {
    EXPECT_THAT(full, HasSubstr(text));
    EXPECT_THAT(brief, Not(HasSubstr(text)));
  }
  EXPECT_THAT(full, HasSubstr("[default: \"\"]"));
  EXPECT_THAT(full, Not(HasSubstr("--tag")));

  EXPECT_THAT(parse_line("login -h").error().text, HasSubstr("[possible values: mail, live-chat]"));
  EXPECT_THAT(parse_line("login --help").error().text, HasSubstr("  - mail: By post\n"));
}

TEST(Help, WrapsToTheWidth) {
  // At 60 columns the description wraps beside the option, at 45 it moves below it with an indent
  // of ten, and at 1 each word still stays whole.
  EXPECT_THAT(help_of("create", HelpLength::Long, 60),
              HasSubstr("      --name <NAME>         What to call the VPC in every\n"
                        "                            listing that shows it\n"));
  EXPECT_THAT(help_of("create", HelpLength::Long, 45),
              HasSubstr("      --name <NAME>\n"
                        "          What to call the VPC in every\n"
                        "          listing that shows it\n"));
  EXPECT_THAT(help_of("create", HelpLength::Long, 1), HasSubstr("          listing\n"));
}

TEST(Help, ListsAHiddenCommandOnlyWhenItsSwitchIsOn) {
  EXPECT_THAT(help_of("", HelpLength::Short),
              HasSubstr("  delete  Delete a VPC [aliases: rm]\n  help "));

  // The switch is a global that other tests in the process share, so it has to be put back.
  // EXPECT, unlike ASSERT, goes on after a failure and lets the reset run.
  realm_is_shown = true;
  EXPECT_THAT(help_of("", HelpLength::Short), HasSubstr("[aliases: rm]\n  realm\n  help "));
  realm_is_shown = false;
}

TEST(Help, IsAnAnswerWhenAskedForAndARefusalWhenACommandIsMissing) {
  struct Case {
    const char* line;
    int status;
    const char* start;
  };
  // Help that was asked for has status 0, and help shown for want of a command has 2. `-j vpc` has
  // no word after `vpc` and gets help, whereas `vpc -j` gets an error. The `h` in `-jh` selects
  // the short form, so the details are absent, while `help net create` shows them.
  for (auto [line, status, start] : {
           Case{"", 2, "A tool\n"},
           Case{"-j vpc", 2, "Manage VPCs\n"},
           Case{"help", 0, "A tool\n"},
           Case{"help net create", 0, "Create a VPC\n\nIt starts"},
           Case{"vpc help rm", 0, "Delete a VPC\n"},
           Case{"vpc create -jh", 0, "Create a VPC\n\nUsage"},
           Case{"exec --help", 0, "Usage: tool exec"},
           Case{"-V", 0, "tool 1.2.3\n"},
           Case{"--version", 0, "tool 1.2.3\n"},
       }) {
    auto invocation = parse_line(line);
    ASSERT_FALSE(invocation) << line;
    EXPECT_EQ(invocation.error().status, status) << line;
    EXPECT_THAT(invocation.error().text, testing::StartsWith(start)) << line;
  }
}

}  // namespace
}  // namespace corvel::args::sample
