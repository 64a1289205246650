/*
 * Runs whole command lines through the sample program and compares what its handlers wrote down,
 * or the text and status of the refusal. Most tests are tables that pair a line with its expected
 * outcome. Lines are split at spaces, so a word in them cannot contain one. The last tests turn to
 * updating an earlier parse, looking up commands and checking a tree of declarations for faults.
 */
#include <gmock/gmock.h>

#include "corvel-args/check.hpp"
#include "corvel-args/tests/sample.hpp"
#include "corvel-base/text.hpp"

namespace corvel::args::sample {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

using Cases = std::initializer_list<std::pair<const char*, const char*>>;

// The expected strings are in the formats of the handlers in sample.cpp. `--size 2 --size -1`
// gives `4 -2` because that option's parser doubles each value, and `--tag x,y --tag z` gives
// three tags because commas split and repeats append. `rm --resume f` leaves the name empty: the
// conflict between the two lifts the requirement. In the `exec` line the first `--` is consumed,
// and the second is an ordinary word.
TEST(Parser, FillsTheFieldsOfTheChosenCommand) {
  for (auto [line, seen] : Cases{
           {"net ls", "list"},
           {"vpc debug", "list"},
           {"vpc create --name a", "a '' - [] - -"},
           {"vpc create --name= --description=-x=y", " '-x=y' - [] - -"},
           {"vpc create --name - --copies +03 --shared false", "- '' 3 [] - false"},
           {"vpc create --size 2 --name a --size -1 --tag x,y --tag z", "a '' - [4 -2] x+y+z -"},
           {"vpc rm -ny web", "delete web n=true y=true"},
           {"vpc rm help --force", "delete help n=false y=true"},
           {"vpc rm -- -n", "delete -n n=false y=false"},
           {"vpc rm --resume f", "delete  n=false y=false"},
           {"exec a b", "[a b] [] 300"},
           {"exec a --timeout 5 b -- ls -a -- --help", "[a b] [ls -a -- --help] 5"},
           {"exec --all --script \xff -- up", "[] [up] 300"},
           {"login --realm r --sso --issuer x", "login - mail"},
           {"login --silo 0123456789ABCDEF0123456789abcdef --provider live-chat",
            "login 01234567-89ab-cdef-0123-456789abcdef live_chat"},
           {"pool", "status main"},
           {"pool --pool fast grow 1.5", "grow fast 1.5"},
       }) {
    auto invocation = parse_line(line);
    // ASSERT leaves the test on failure, so the dereference below is reached only with a real
    // invocation. The error text is read only when the assertion fails.
    ASSERT_TRUE(invocation) << line << "\n" << invocation.error().text;
    EXPECT_EQ(run(*invocation), seen) << line;
  }
}

// The columns are timeout, verbose, json and sort. A global option may be repeated at another
// depth, where the later value wins: 1 before `vpc` gives way to the largest 64-bit number after
// `ls`. In `-vjs-name` the `s` takes the rest of the word as its value. `exec` declares a
// `--timeout` of its own, so the 9 goes there and the global one stays 7.
TEST(Parser, TakesGlobalOptionsAtAnyDepth) {
  for (auto [line, expected] : Cases{
           {"vpc ls", "60 false false -"},
           {"--timeout 0 vpc -v ls -j", "0 true true -"},
           {"--timeout 1 -v vpc ls --timeout 18446744073709551615 -v",
            "18446744073709551615 true false -"},
           {"vpc ls -vjs-name", "60 true true -name"},
           {"vpc -s=a ls", "60 false false a"},
           {"-s vpc vpc ls", "60 false false vpc"},
           {"--timeout 7 exec a --timeout 9", "7 false false -"},
       }) {
    auto invocation = parse_line(line);
    ASSERT_TRUE(invocation) << line << "\n" << invocation.error().text;
    const auto& g = invocation->arguments<Globals>();
    EXPECT_EQ(fmt::format("{} {} {} {}", g.timeout, g.verbose, g.json, text_or(g.sort, "-")),
              expected);
  }
}

// Each message is only a part of the full text, so a case pins the wording that matters to it. The
// last line breaks two rules, `--sso` with `--user` and a bad provider; the bad value is named
// because values are converted while the words are read, before conflicts are checked. With
// `--issuer x --user u`, `--sso` is still demanded although `--user` excludes it, because a need
// of another argument does not lapse.
TEST(Parser, RefusesWithTheArgumentsName) {
  for (auto [line, message] : Cases{
           {"vcp", "subcommand 'vcp'\n\n  tip: a similar subcommand exists: 'vpc'"},
           {"vpc debu", "subcommand 'debu'\n\nUsage: tool vpc [OPTIONS] <COMMAND>"},
           {"help vpc nope", "unrecognized subcommand 'nope'"},
           {"vpc -j", "'tool vpc' requires a subcommand"},
           {"vpc ls extra", "unexpected argument 'extra' found"},
           {"vpc ls -jy", "unexpected argument '-y' found"},
           {"vpc ls -V", "unexpected argument '-V' found"},
           {"vpc ls --=x", "unexpected argument '--' found"},
           {"pool grow 1 --pool x", "unexpected argument '--pool' found"},
           {"vpc ls --json=yes", "unexpected value 'yes' for '--json'"},
           {"vpc ls -jj", "'--json' cannot be used multiple times"},
           {"vpc create --name a --name b", "'--name <NAME>' cannot be used multiple times"},
           {"vpc create", "were not provided:\n  --name <NAME>\n"},
           {"vpc create --name", "a value is required for '--name <NAME>'"},
           {"vpc create --name \xff", "invalid UTF-8 was detected in one or more arguments"},
           {"vpc ls --sort -name", "use '--sort=-name'"},
           {"vpc ls --timeout=-1", "invalid value '-1' for '--timeout <SECS>'"},
           {"vpc ls --timeout 18446744073709551616", "too large"},
           {"vpc create --copies 4", "4 is not in 1..=3"},
           {"vpc create --size 1G", "'--size <SIZE>': no size: invalid digit"},
           {"vpc create --shared True", "[possible values: true, false]"},
           {"vpc rm", "were not provided:\n  <VPC>\n"},
           {"vpc rm -y --resume f", "'--yes' cannot be used with '--resume <FILE>'"},
           {"exec -- up", "were not provided:\n  <CN>...\n"},
           {"exec a --all", "'[CN]...' cannot be used with '--all'"},
           {"exec a --script=", "a path cannot be empty"},
           {"login", "were not provided:\n  <--silo <UUID>|--realm <REALM>>\n"},
           {"login --realm r --silo 0123456789abcdef0123456789abcdef", "cannot be used with"},
           {"login --realm r --issuer x --user u", "were not provided:\n  --sso\n"},
           {"login --realm r --provider mail", "were not provided:\n  --domain <DOMAIN>\n"},
           {"login --provider live_chat", "a similar value exists: 'live-chat'"},
           {"pool --pool Fast", "[possible values: main, fast]"},
           {"login --sso --user u --provider x", "invalid value 'x'"},
       }) {
    auto invocation = parse_line(line);
    ASSERT_FALSE(invocation) << line;
    EXPECT_EQ(invocation.error().status, 2) << line;
    EXPECT_THAT(invocation.error().text, HasSubstr(message)) << line;
  }
}

// The whole text is compared, so the part after `=`, which may be a password, cannot slip in
// anywhere.
TEST(Parser, KeepsTheValueOfAMisspeltOptionOutOfTheError) {
  EXPECT_EQ(parse_line("vpc create --nmae=hunter2").error().text,
            "error: unexpected argument '--nmae' found\n\n"
            "  tip: a similar argument exists: '--name'\n\n"
            "Usage: tool vpc create [OPTIONS] --name <NAME>\n\n"
            "For more information, try '--help'.\n");
}

// The path holds proper names even where aliases were typed, and leaves out the root. Help for
// `vpc` lists `create` without declaring its arguments, so the counter has to stay at zero.
TEST(Parser, DeclaresOnlyTheCommandsOnThePath) {
  // Other tests in the same process parse `vpc create` and raise this shared counter.
  create_declarations = 0;
  EXPECT_THAT(parse_line("net rm web")->path(), ElementsAre("vpc", "delete"));
  EXPECT_FALSE(parse_line("vpc --help"));
  EXPECT_EQ(create_declarations, 0);
}

// The first element of argv supplies the program's name, cut down to what follows the last slash.
TEST(Parser, NamesTheProgramAsItWasInvoked) {
  const char* argv[] = {"/opt/bin/renamed", "exec"};
  EXPECT_THAT(parse(ROOT, 2, argv).error().text,
              HasSubstr("Usage: renamed exec [OPTIONS] [CN]... [-- <COMMAND>...]\n"));
}

// The sample's handlers take a std::string, so an int must end in an error, not in a call.
TEST(Invocation, RefusesAContextOfAnotherType) {
  int context = 0;
  EXPECT_FALSE(parse_line("vpc ls")->run(context));
}

// A list that is given again is replaced, not extended: sizes 1 and 2 give way to 3, which is
// doubled to 6, while name and description stay. `-j` alone keeps the chosen command.
TEST(Invocation, UpdateReplacesOnlyWhatIsGiven) {
  auto invocation = parse_line("--timeout 5 vpc create --name a --description d --size 1 --size 2");
  auto update = [&](std::string_view line) { return invocation->update(split(line, " ")); };

  ASSERT_TRUE(update("vpc create --size 3"));
  ASSERT_TRUE(update("-j"));
  // The update fails because `<VPC>` is absent, and the `create` parsed before must survive it, as
  // the next line shows.
  EXPECT_FALSE(update("vpc delete"));
  EXPECT_EQ(run(*invocation), "a 'd' - [6] - -");

  ASSERT_TRUE(update("vpc delete web"));
  // Choosing another command drops the fields of `create`, but the root's options carry over, so
  // the timeout is still 5.
  EXPECT_EQ(run(*invocation), "delete web n=false y=false");
  EXPECT_EQ(invocation->arguments<Globals>().timeout, 5u);
  EXPECT_TRUE(invocation->arguments<Globals>().json);
}

// An alias, the built-in `help`, a mere prefix and the empty word all count as unknown here.
TEST(Command, KnowsItsSubcommandsByNameOnly) {
  EXPECT_TRUE(ROOT.has_subcommand("vpc"));
  for (const char* word : {"net", "help", "vp", ""}) EXPECT_FALSE(ROOT.has_subcommand(word));
}

// Each declaration plants a fault: a default that is no number, a need for `stray`, which is never
// added, a short name used twice, and a positional after one that takes every remaining word.
struct Faulty {
  int count = 0, stray = 0;
  bool a = false, b = false;
  std::vector<std::string> many;
  std::string last;

  void declare(Args& args) {
    args.add(count, "--count <N>").defaults_to("many").needs(stray);
    args.add(a, "-x, --one");
    args.add(b, "-x, --two");
    args.add(many, "<MANY>");
    args.add(last, "<LAST>");
  }
};

// Exists so that `command` can find the argument type from the handler's signature; the check
// reads declarations and this test never runs it.
Result<> faulty(int&, const Faulty&) {
  return {};
}

TEST(CheckTree, FindsWhatTheCompilerCannot) {
  // The sample tree must be free of faults, or the other tests would rest on a broken declaration.
  EXPECT_THAT(check_tree(ROOT), ElementsAre());

  static constexpr Command COMMANDS[] = {command<faulty>("a").alias("a")};
  // ElementsAre also fixes the order: the names of commands are reported before the faults inside
  // a command. The alias equals the command's own name, which already counts as used twice.
  EXPECT_THAT(
      check_tree(group("t", "", COMMANDS)),
      ElementsAre("t: a is used twice", "t a: -x is used twice", "t a: <LAST> follows [MANY]...",
                  HasSubstr("invalid default"), "t a: a rule of --count <N> names no argument"));
}

}  // namespace
}  // namespace corvel::args::sample
