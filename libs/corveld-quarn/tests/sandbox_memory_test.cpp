// Memory restore of a sandbox zone: what the zone's export shows, and the plans to restore from a
// snapshot and to boot fresh again.
#include <gtest/gtest.h>

#include "corveld-quarn/sandbox/memory.hpp"
#include "sandbox_fixture.hpp"

namespace corvel::quarn::sandbox {
namespace {

// The attr that points the zone at its args file. restore_zonecfg refuses a zone whose export
// lacks it, so most states below begin with this text.
const std::string EXTRA_OPTS =
    "add attr\nset name=bhyve-extra-opts\nset type=string\nset value=\"@/vmm/args\"\nend\n";

// The snapshot mount laid out with tabs and a quoted option, so the reader has to cope with
// indentation and with lines it has no use for.
std::string snapshot_fs(std::string_view special) {
  return fmt::format(
      "add fs\n\tset dir=/snap\n\tset special={}\n\tset type=lofs\n"
      "\tadd options \"ro\"\nend\n",
      special);
}

VmmArgs boot_args() {
  return VmmArgs::for_spec(sample_spec()).value();
}

// Joins the two halves of a plan, the zonecfg fragment and the args file, with "| " between them.
// A plan that leaves the zone's configuration alone therefore starts with the bar.
std::string outcome(const Result<std::pair<std::string, VmmArgs>>& plan) {
  if (!plan) return plan.error().message();
  return plan->first + "| " + plan->second.render();
}

TEST(RestoreState, ReadsTheExport) {
  // The order of lines inside a resource doesn't matter, as the value may come before the name,
  // and carriage returns and surrounding quotes are stripped, even doubled ones. A resource that
  // lacks its value or its special counts for nothing.
  const struct {
    std::string text;
    std::optional<std::string> extra_opts, restore_from;
  } cases[] = {
      {EXTRA_OPTS + snapshot_fs("/var/snaps/s1"), "@/vmm/args", "/var/snaps/s1"},
      {"create -b\r\n" + EXTRA_OPTS, "@/vmm/args", std::nullopt},
      // Only an fs resource and an attr resource count, and only once they end.
      {"add net\nset dir=/snap\nset special=/x\nend\n", std::nullopt, std::nullopt},
      {"set dir=/snap\nset special=/x\nend\n", std::nullopt, std::nullopt},
      {"add fs\nset dir=/snap\nset special=/x\n", std::nullopt, std::nullopt},
      {"add fs\nset dir=/snap\nset type=lofs\nend\n", std::nullopt, std::nullopt},
      {"add fs\nset dir=/snapshots\nset special=/x\nend\n", std::nullopt, std::nullopt},
      // Nested add lines do nothing; the later of two qualifying resources wins.
      {"add fs\nadd options ro\nset dir=/snap\nset special=\"/a\"\nend\n" + snapshot_fs("/b"),
       std::nullopt, "/b"},
      {"add attr\nset name=bhyve-extra-opts\nend\n", std::nullopt, std::nullopt},
      {"add attr\nset value=x\nset name=\"bhyve-extra-opts\"\nset value=\"\"y\"\"\nend\n", "y",
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto state = restore_state_from_export(c.text);
    EXPECT_EQ(state.extra_opts, c.extra_opts) << c.text;
    EXPECT_EQ(state.restore_from, c.restore_from) << c.text;
    // The export only points at the args file and doesn't hold its words, so args stays empty
    // here; the tests below pass it in beside the text.
    EXPECT_FALSE(state.args);
  }
}

TEST(RestoreZonecfg, AddsTheSnapshotOnceAndRefusesAnother) {
  const RestoreState fresh(EXTRA_OPTS, boot_args());
  EXPECT_FALSE(fresh.restores());
  const auto planned = restore_zonecfg(fresh, "/var/snaps/s1");
  ASSERT_TRUE(planned) << planned.error().message();
  EXPECT_EQ(planned->first,
            "add fs\nset dir=/snap\nset special=/var/snaps/s1\nset type=lofs\n"
            "add options \"ro\"\nadd options \"nodevices\"\nadd options \"nosuid\"\n"
            "add options \"noexec\"\nend\n");
  // The second half of the plan is the zone's own file with the restore words added, so its other
  // words stay as they were.
  EXPECT_EQ(planned->second, boot_args().restoring().value());

  // The zone as it looks once both halves of the first plan are in place. Asking for the same
  // snapshot again gives an empty fragment and an unchanged file, so a repeat does no harm, while
  // another snapshot is refused.
  const RestoreState restoring(EXTRA_OPTS + snapshot_fs("/var/snaps/s1"), planned->second);
  EXPECT_TRUE(restoring.restores());
  EXPECT_EQ(outcome(restore_zonecfg(restoring, "/var/snaps/s1")), "| " + planned->second.render());
  EXPECT_EQ(outcome(restore_zonecfg(restoring, "/var/snaps/s2")),
            "the zone already restores from /var/snaps/s1");
}

TEST(RestoreZonecfg, RefusesWhatCannotRestore) {
  const std::string not_plain = " is not a plain absolute path to restore from";
  auto desktop = sample_spec();
  desktop.display = {1280, 800};
  const RestoreState good(EXTRA_OPTS, boot_args());
  // The path goes unquoted into a zonecfg line, where a space, a quote or a semicolon would change
  // its meaning. The length limit is 1024 bytes with the slash: 1 and 1024 make 1025 and are
  // refused, and the message shows the first 128 characters. Both the attr and the args file must
  // be present, so the lack of either gives the same refusal.
  const struct {
    RestoreState state;
    std::string path;
    std::string outcome;
  } cases[] = {
      {good, "var/snaps", R"("var/snaps")" + not_plain},
      {good, "", R"("")" + not_plain},
      {good, "/a/../b", R"("/a/../b")" + not_plain},
      {good, "/a/..", R"("/a/..")" + not_plain},
      {good, "/a b", R"("/a b")" + not_plain},
      {good, "/a\"b", R"("/a\"b")" + not_plain},
      {good, "/a;b", R"("/a;b")" + not_plain},
      {good, "/caf\u00e9", R"("/café")" + not_plain},
      {good, "/" + std::string(1024, 'a'),
       fmt::format(R"("/{}")", std::string(127, 'a')) + not_plain},
      {RestoreState("", boot_args()), "/s",
       "the zone has no spindra args file to add --restore to; a zone made before the args file "
       "has no memory restore"},
      {RestoreState(EXTRA_OPTS, std::nullopt), "/s",
       "the zone has no spindra args file to add --restore to; a zone made before the args file "
       "has no memory restore"},
      {RestoreState(EXTRA_OPTS, VmmArgs::for_spec(desktop).value()), "/s",
       "a desktop zone has no memory restore: its display devices keep no saved state"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(restore_zonecfg(c.state, c.path)), c.outcome) << c.path;
  }
  // Only a whole ".." component is refused: "." and "...b" pass. A slash and 1023 letters make
  // exactly 1024 bytes, the longest path accepted.
  for (const std::string& path :
       std::vector<std::string>{"/a/./b", "/a/...b", "/" + std::string(1023, 'a'), "/A-Z_0.9"}) {
    EXPECT_TRUE(restore_zonecfg(good, path)) << path;
  }
}

TEST(UnrestoreZonecfg, RemovesWhatIsPresent) {
  const auto restoring_args = boot_args().restoring().value();
  const struct {
    RestoreState state;
    std::string fragment;
    // An empty value means that the args file needs no rewrite, because it is missing or holds no
    // restore words.
    std::optional<VmmArgs> args;
  } cases[] = {
      {RestoreState(EXTRA_OPTS + snapshot_fs("/s"), restoring_args), "remove fs dir=/snap\n",
       boot_args()},
      {RestoreState(EXTRA_OPTS, restoring_args), "", boot_args()},
      {RestoreState(snapshot_fs("/s"), boot_args()), "remove fs dir=/snap\n", std::nullopt},
      {RestoreState(EXTRA_OPTS, boot_args()), "", std::nullopt},
      {RestoreState(EXTRA_OPTS, std::nullopt), "", std::nullopt},
  };
  // The mount and the restore words are undone independently. A zone left with just one of them,
  // as in the second and third rows, still gets back to a fresh boot, and a zone with neither gets
  // an empty plan.
  for (const auto& c : cases) {
    const auto [fragment, args] = unrestore_zonecfg(c.state);
    EXPECT_EQ(fragment, c.fragment);
    EXPECT_EQ(args, c.args);
  }
}

}  // namespace
}  // namespace corvel::quarn::sandbox
