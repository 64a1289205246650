/*
 * Tests running one script on many nodes at once, using a shell script in place of the real
 * refresh. The script leaves marker files in a temporary folder, from which the test reads how
 * many copies overlapped. Results are checked both in the returned summary and in the printed
 * lines.
 */
#include "corveladm/update/fleet_refresh.hpp"

#include <gmock/gmock.h>

#include "corvel-base/file.hpp"
#include "corvel-base/text.hpp"

namespace corveladm::fleet_refresh {
namespace {

using ::testing::UnorderedElementsAre;

/// Every node's script marks itself running, counts the running ones, then answers by address.
constexpr std::string_view SCRIPT = R"(#!/bin/sh
d=$(dirname "$0")
touch "$d/run.$CORVEL_FAKE_NODE"
ls "$d" | grep -c '^run\.' >>"$d/seen"
sleep 0.3
rm "$d/run.$CORVEL_FAKE_NODE"
case $CORVEL_FAKE_NODE in
  10.0.0.2) printf 'bad\n  last\033\n \n' >&2; exit 2 ;;
  10.0.0.3) exit 5 ;;
esac
printf 'refreshed to %s\n  to the end\r\n\n \n' "$1"
)";

TEST(RunOnNodes, TwentyNodesEightAtATime) {
  const auto dir = corvel::TempDir::create().value();
  const auto script = dir.path() / "refresh";
  ASSERT_TRUE(corvel::write_atomic(script, SCRIPT, 0755));

  std::vector<commands::ExecTarget> targets;
  for (int n = 1; n <= 20; ++n) {
    targets.push_back(
        {.hostname = fmt::format("cn{}", n),
         .server_uuid = Uuid::parse(fmt::format("aaaaaaaa-0000-4000-8000-{:012}", n)).value(),
         .admin_ip = Ipv4Addr::parse(fmt::format("10.0.0.{}", n)).value()});
  }
  ::testing::internal::CaptureStdout();
  const auto refreshed = run_on_nodes(targets, script.string(), "it's $(id)");
  const auto printed = ::testing::internal::GetCapturedStdout();

  // Twenty nodes less the two that the script makes fail.
  EXPECT_EQ(refreshed.succeeded.size(), 18);
  // The detail is the last non-blank line of stderr, with its indent kept and the escape character
  // shown as "?". cn3 printed nothing, so its detail is empty. Nodes finish in varying order,
  // hence the unordered match.
  EXPECT_THAT(refreshed.failures, UnorderedElementsAre("cn2: exit 2:   last?", "cn3: exit 5: "));
  EXPECT_THAT(printed, ::testing::HasSubstr("  cn1:   to the end\n"));
  EXPECT_THAT(printed, ::testing::HasSubstr("  cn2: FAILED exit 2:   last?\n"));

  // Each line of `seen` is the number of markers one script found at its start. The largest must
  // stay within the limit, and above 1 to prove that nodes ran in parallel.
  size_t most = 0;
  for (const auto line : corvel::split(corvel::read_file(dir.path() / "seen").value(), "\n")) {
    if (!line.empty()) most = std::max<size_t>(most, std::stoul(std::string(line)));
  }
  EXPECT_LE(most, AT_ONCE);
  EXPECT_GT(most, 1);
}

TEST(RunOnNodes, TheArgumentArrivesLiterally) {
  const auto dir = corvel::TempDir::create().value();
  const auto script = dir.path() / "refresh";
  ASSERT_TRUE(corvel::write_atomic(script, "#!/bin/sh\nprintf '<%s>\\n' \"$@\"\n", 0755));
  const commands::ExecTarget node{
      .hostname = "cn1",
      .server_uuid = Uuid::parse("aaaaaaaa-0000-4000-8000-000000000001").value(),
      .admin_ip = Ipv4Addr::parse("10.0.0.1").value()};
  ::testing::internal::CaptureStdout();
  // The quote, both command substitutions and the glob would change if a shell expanded them. The
  // script brackets each argument it receives, so a split would show as several pairs.
  const auto refreshed = run_on_nodes({node}, script.string(), "it's $(id) `id` *");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "  cn1: <it's $(id) `id` *>\n");
  EXPECT_EQ(refreshed.succeeded, std::vector{node.server_uuid});
  EXPECT_TRUE(run_on_nodes({}, script.string(), "x").failures.empty());
}

}  // namespace
}  // namespace corveladm::fleet_refresh
