/*
 * Checks that a sysinfo document is read leniently member by member but strictly as JSON. A member
 * of the wrong type or form reads as absent, or as its default, while text that is not exactly one
 * JSON value fails the whole reading with a parse error. Most cases go through `read`, which
 * records a failed parse and carries on.
 */
#include "corveld-cn-platform/vesprix/sysinfo.hpp"

#include <gmock/gmock.h>

namespace corvel::cn_platform {
namespace {

// After a failed parse this falls back to a null document, so the remaining expectations still run
// instead of unwrapping an error.
Sysinfo read(std::string_view text) {
  auto sysinfo = Sysinfo::from_json(text);
  EXPECT_TRUE(sysinfo) << sysinfo.error().message();
  return sysinfo ? *sysinfo : Sysinfo(record::Value());
}

// Returns an optional so that it compares directly with `admin_ip()`; the text must be a valid
// address, as the parse is dereferenced unchecked.
std::optional<Ipv4Addr> v4(std::string_view text) {
  return *Ipv4Addr::parse(text);
}

TEST(Sysinfo, ReadsIdentityAndKeepsOtherMembers) {
  // Braces and upper case in the UUID are accepted. An empty hostname stays an empty string and is
  // not turned into absent.
  const Sysinfo sysinfo = read(R"( {"UUID": "{5B1E3A0C-7F2D-4C55-9A7E-0D4F1C2B3A99}",
      "Hostname": "", "Boot Time": "1767000000", "Zpool Size in GiB": 1024} )");
  EXPECT_EQ(sysinfo.uuid(), *Uuid::parse("5b1e3a0c-7f2d-4c55-9a7e-0d4f1c2b3a99"));
  EXPECT_EQ(sysinfo.hostname(), "");
  EXPECT_EQ(sysinfo.boot_time_unix(), 1767000000);
  EXPECT_EQ(sysinfo.admin_nic_tag(), "admin");
  EXPECT_EQ(sysinfo.document()["Zpool Size in GiB"].as_u64(), 1024u);

  EXPECT_EQ(read(R"({"UUID": "not-a-uuid", "Hostname": 7})").uuid(), std::nullopt);
  EXPECT_EQ(read(R"({"Hostname": 7})").hostname(), std::nullopt);
}

TEST(Sysinfo, BootTimeIsASigned64BitIntegerOrItsText) {
  // 18446744073709551615 fits only an unsigned integer and is absent, not wrapped to -1. `1e9` is
  // refused although its value is whole, and quoted text may carry a sign but no space.
  const std::vector<std::pair<std::string_view, std::optional<int64_t>>> cases = {
      {"1767000000", 1767000000},
      {R"("1767000000")", 1767000000},
      {R"("+1767000000")", 1767000000},
      {"-1", -1},
      {R"("-9223372036854775808")", INT64_MIN},
      {"9223372036854775807", INT64_MAX},
      {"18446744073709551615", {}},
      {"1767000000.5", {}},
      {"1e9", {}},
      {R"(" 1767000000")", {}},
      {R"("")", {}},
      {R"("-")", {}},
      {R"("9223372036854775808")", {}},
      {"true", {}},
  };
  for (const auto& [json, expected] : cases) {
    // Doubled braces are literal ones to fmt; the case is pasted in raw, so quoted entries arrive
    // as JSON strings.
    EXPECT_EQ(read(fmt::format(R"({{"Boot Time": {}}})", json)).boot_time_unix(), expected) << json;
  }
}

TEST(Sysinfo, AdminIpPrefersItsMemberThenTheFirstTaggedInterfaceByName) {
  constexpr std::string_view INTERFACES = R"("Network Interfaces": {
      "e1000g1": {"NIC Names": ["admin"], "ip4addr": "10.0.0.9"},
      "e1000g0": {"NIC Names": [1, "external", "admin"], "ip4addr": "10.0.0.300"},
      "aggr0": {"NIC Names": ["ADMIN", "storage"], "ip4addr": "10.0.0.1"},
      "bad": 5,
      "vnic0": {"NIC Names": ["storage"], "ip4addr": "10.0.0.2"}})";
  // An unusable "Admin IP", such as one with a prefix length or a leading zero, falls through to
  // the interfaces. A tag that is not text falls back to "admin".
  const std::vector<std::pair<std::string, std::optional<Ipv4Addr>>> cases = {
      {R"("Admin IP": "192.168.1.5")", v4("192.168.1.5")},
      {R"("Admin IP": "192.168.1.5/24")", v4("10.0.0.9")},
      {R"("Admin IP": "dhcp")", v4("10.0.0.9")},
      {R"("Admin IP": "010.0.0.1")", v4("10.0.0.9")},
      {R"("Admin NIC Tag": "storage")", v4("10.0.0.1")},
      {R"("Admin NIC Tag": "Storage")", std::nullopt},
      {R"("Admin NIC Tag": 3)", v4("10.0.0.9")},
  };
  for (const auto& [member, expected] : cases) {
    EXPECT_EQ(read(fmt::format("{{{}, {}}}", member, INTERFACES)).admin_ip(), expected) << member;
  }
  EXPECT_EQ(read(R"({"Network Interfaces": {}})").admin_ip(), std::nullopt);
  EXPECT_EQ(read(R"({"Network Interfaces": []})").admin_ip(), std::nullopt);
}

TEST(Sysinfo, AnyValueReadsButTrailingTextFails) {
  const Sysinfo list = read(R"([{"Hostname": "h"}])");
  EXPECT_EQ(list.hostname(), std::nullopt);
  EXPECT_EQ(list.admin_ip(), std::nullopt);
  EXPECT_EQ(list.admin_nic_tag(), "admin");

  // A second document, empty text and an unfinished object each fail; the assertions stop the test
  // before an error is taken from a good result.
  for (const std::string_view text : {R"({"Hostname": "h"} {})", "", "{"}) {
    const auto sysinfo = Sysinfo::from_json(text);
    ASSERT_FALSE(sysinfo) << text;
    ASSERT_TRUE(sysinfo_error_in(sysinfo.error()));
    EXPECT_TRUE(sysinfo_error_in(sysinfo.error())->get_if<SysinfoError::Parse>());
    EXPECT_THAT(sysinfo.error().message(), testing::StartsWith("failed to parse sysinfo JSON: "));
  }
}

TEST(SysinfoError, ShowsEachVariant) {
  EXPECT_EQ(
      (SysinfoError{SysinfoError::Exit{"/usr/bin/sysinfo", "exit status: 2", "bad\n"}}).message(),
      "/usr/bin/sysinfo exited with status exit status: 2: bad\n");
  // Lines and columns count from 1: the stray brace is the eighth character of the second line.
  EXPECT_EQ(Sysinfo::from_json("{\n  \"a\": }").error().message(),
            "failed to parse sysinfo JSON: expected value at line 2 column 8");
}

}  // namespace
}  // namespace corvel::cn_platform
