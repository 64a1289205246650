/*
 * Covers reading one line of `zoneadm list -p`, the paths derived from a zone, and the lookup that
 * runs the program. The lookup cases put a small shell script in zoneadm's place, so exit status,
 * standard output and standard error can be set separately. Together they fix which outcomes mean
 * a missing zone and which are failures of another kind.
 */
#include "corveld-cn-platform/zoneadm.hpp"

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>

namespace corvel::cn_platform {
namespace {

constexpr std::string_view UUID_TEXT = "5b1e3a0c-7f2d-4c55-9a7e-0d4f1c2b3a99";

TEST(ParseZoneadmLine, ReadsTheSixFieldsAndDropsTheRest) {
  // The seventh field and the line's newline are beyond the six that are read, so neither ends up
  // in the brand.
  const auto info = parse_zoneadm_line(
      fmt::format("12:web:running:/zones/web:{}:morlek-minimal:excl\n", UUID_TEXT));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->zone_id, 12);
  EXPECT_EQ(info->name, "web");
  EXPECT_EQ(info->state, "running");
  EXPECT_EQ(info->zonepath, "/zones/web");
  EXPECT_EQ(info->uuid, Uuid::parse(UUID_TEXT).value());
  EXPECT_EQ(info->brand, "morlek-minimal");
}

TEST(ParseZoneadmLine, ZoneIdIsAbsentUnlessItIsAPlainNumberOtherThanMinusOne) {
  // -1 is absent although it is a readable number, while -2 is kept. 9223372036854775808 is one
  // above the signed 64-bit maximum and is absent, not wrapped.
  const std::vector<std::pair<std::string, std::optional<int64_t>>> cases = {
      {"-", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"1a", std::nullopt},
      {"-1", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"-2", -2},
      {"+7", 7},
      {"++7", std::nullopt},
  };
  for (const auto& [field, expected] : cases) {
    // The uuid field is left empty here, which costs the uuid but not the record.
    const auto info = parse_zoneadm_line(field + ":z:installed:/zones/z::bhyve");
    ASSERT_TRUE(info) << field;
    EXPECT_EQ(info->zone_id, expected) << field;
    EXPECT_EQ(info->uuid, std::nullopt);
  }
}

TEST(ParseZoneadmLine, BackslashesEscapeAndShortOrNamelessLinesAreNoRecord) {
  // An escaped colon belongs to the path and does not end the field, and a doubled backslash
  // yields one. The lone backslash at the end sits in the seventh field, which is dropped.
  const auto escaped = parse_zoneadm_line(R"(1:z:installed:/zones/a\:b\\c::bhyve:x\)");
  ASSERT_TRUE(escaped);
  EXPECT_EQ(escaped->zonepath, R"(/zones/a:b\c)");
  EXPECT_EQ(escaped->brand, "bhyve");

  // Here the final backslash falls in the brand; with nothing after it to escape, it stands for
  // itself.
  const auto trailing = parse_zoneadm_line(R"(1:z:installed:/zones/z::bhyve\)");
  ASSERT_TRUE(trailing);
  EXPECT_EQ(trailing->brand, R"(bhyve\)");

  // Five fields only, as no colon follows the empty uuid to open a brand.
  EXPECT_FALSE(parse_zoneadm_line("1:z:installed:/zones/z:"));
  EXPECT_FALSE(parse_zoneadm_line("1::installed:/zones/z::bhyve"));
  EXPECT_FALSE(parse_zoneadm_line(""));
  // A malformed uuid is treated like an empty one: the record is still returned.
  EXPECT_FALSE(
      parse_zoneadm_line(fmt::format("1:z:installed:/zones/z:{}:bhyve", "not-a-uuid"))->uuid);
}

TEST(ZoneInfoPaths, JoinWithOneSlashAndNameTheConsoleAfterTheZone) {
  ZoneInfo info{.name = "zone1", .zonepath = "/zones/z/"};
  EXPECT_EQ(info.vnc_socket(), "/zones/z/root/tmp/vm.vnc");
  info.zonepath = "/zones/z";
  EXPECT_EQ(info.vnc_socket(), "/zones/z/root/tmp/vm.vnc");
  EXPECT_EQ(info.kvm_serial_socket(), "/zones/z/root/tmp/vm.console");
  EXPECT_EQ(info.zone_connect_door(), "/zones/z/root/var/run/corvel/zoneconnect.door");
  // The console socket depends on the zone's name alone, not on its zonepath.
  EXPECT_EQ(info.zone_console_socket(), "/var/run/zones/zone1.console_sock");
  // An empty zonepath adds no slash, so the result is a relative path.
  info.zonepath = "";
  EXPECT_EQ(info.vnc_socket(), "root/tmp/vm.vnc");
}

/// A script in place of zoneadm, printing what the test gives it.
class FakeZoneadm : public ::testing::Test {
 protected:
  // Each call overwrites the same script, so a tool made earlier in the test runs the newest body.
  // The owner's execute permission is needed to start it.
  ZoneadmTool tool(std::string_view body) {
    std::ofstream(script_) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
    return ZoneadmTool(script_);
  }
  void TearDown() override { std::filesystem::remove(script_); }

  // The process id and the test's name keep parallel runs and neighbouring tests from sharing a
  // script.
  Path script_ = std::filesystem::temp_directory_path() /
                 fmt::format("zoneadm-{}-{}", getpid(),
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(FakeZoneadm, TellsAMissingZoneFromEveryOtherFailure) {
  // The phrase on standard error counts in either case, but only when the exit status reports
  // failure; after exit 0 the output decides. Blank output with exit 0 also means a missing zone.
  // In the last case the first line that is not blank is too short, and the good one after it is
  // not tried.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"echo 'zoneadm: z: No such zone configured' >&2; exit 1", "zone z not found"},
      {"echo 'NO SUCH ZONE CONFIGURED' >&2; exit 1", "zone z not found"},
      {"printf '\\n  \\n'", "zone z not found"},
      {"echo 'No such zone configured' >&2; echo 1:z; exit 0", "could not parse"},
      {"echo 'permission denied' >&2; exit 1",
       "zoneadm exited with status exit status: 1: permission denied\n"},
      {"printf '\\n1:z:installed\\n1:z:installed:/zones/z::bhyve\\n'",
       "could not parse `zoneadm list -p` output: \"1:z:installed\""},
  };
  for (const auto& [body, message] : cases) {
    const auto looked = tool(body).lookup("z");
    ASSERT_FALSE(looked) << body;
    EXPECT_THAT(looked.error().message(), ::testing::StartsWith(message)) << body;
  }
  // This wording is the library's own message, not zoneadm's phrase, so it stays an ordinary exit
  // failure.
  EXPECT_TRUE(tool("echo 'zone z not found' >&2; exit 1")
                  .lookup("z")
                  .error()
                  .find<ZoneadmError>()
                  ->get_if<ZoneadmError::Exit>());
}

TEST_F(FakeZoneadm, PassesTheNameAndReadsTheFirstLineThatIsNotBlank) {
  // The script exits with 3 unless the arguments match exactly, which ties the lookup to this
  // command line. Blanks and the carriage return around the record are trimmed, and the trailing
  // "x" is not read.
  const auto looked = tool(
                          "[ \"$*\" = '-z web list -p' ] || exit 3; echo 'no such zone configured' "
                          ">&2; printf '\\n 3:web:running:/zones/web::bhyve \\r\\nx\\n'")
                          .lookup("web");
  ASSERT_TRUE(looked) << looked.error().message();
  EXPECT_EQ(looked->zone_id, 3);
  EXPECT_EQ(looked->brand, "bhyve");
}

TEST(ZoneadmTool, AMissingProgramIsASpawnFailure) {
  // Nothing exists at this path, so the failure comes from starting the program and not from an
  // exit status.
  const auto looked = ZoneadmTool("/nonexistent/zoneadm").lookup("z");
  ASSERT_FALSE(looked);
  EXPECT_THAT(looked.error().message(),
              ::testing::StartsWith("failed to spawn /nonexistent/zoneadm: "));
  EXPECT_TRUE(zoneadm_error_in(looked.error())->get_if<ZoneadmError::Spawn>());
}

}  // namespace
}  // namespace corvel::cn_platform
