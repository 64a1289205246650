// The NIC records: which members may be missing, and what a legacy NIC writes.
#include "corveld-store/net/nics.hpp"

#include <gtest/gtest.h>

#include "corvel-record/debug.hpp"
#include "corvel-record/json.hpp"
#include "corveld-store/net/address_family.hpp"

namespace corvel::store {
namespace {

TEST(Nic, AnAddressOfAMissingFamilyIsAbsentButTheMacIsRequired) {
  constexpr std::string_view IDS =
      R"("id":"7d444840-9dc0-11d1-b245-5ffdce74fad2","tenant_id":"7d444840-9dc0-11d1-b245-5ffdce74fad2",)"
      R"("project_id":"7d444840-9dc0-11d1-b245-5ffdce74fad2","instance_id":"7d444840-9dc0-11d1-b245-5ffdce74fad2",)"
      R"("vpc_id":"7d444840-9dc0-11d1-b245-5ffdce74fad2","subnet_id":"7d444840-9dc0-11d1-b245-5ffdce74fad2",)"
      R"("name":"primary")";
  // The `{{` and `}}` are the format string's escapes for the braces of the JSON object, and the
  // bare `{}` takes the shared ids.
  auto nic = record::from_json<Nic>(
      fmt::format(R"({{{},"mac":"02:1a:b3:cd:ef:42","primary_ipv4":"10.0.0.2","primary_ipv6":null,)"
                  R"("created_at":"2026-01-02T03:04:05Z"}})",
                  IDS));
  ASSERT_TRUE(nic) << nic.error().message();
  EXPECT_FALSE(nic->primary_ipv6);
  EXPECT_FALSE(record::from_json<Nic>(
      fmt::format(R"({{{},"primary_ipv4":"10.0.0.2","created_at":"2026-01-02T03:04:05Z"}})", IDS)));
}

// Absent members are written as explicit nulls rather than dropped, and `primary` falls back to
// false. A reader of the written form can thus count on finding each of the six names.
TEST(LegacyNic, ReadsFromNothingAndWritesAllSixMembers) {
  auto nic = record::from_json<LegacyNic>("{}");
  ASSERT_TRUE(nic) << nic.error().message();
  EXPECT_EQ(
      record::to_json(*nic),
      R"({"mac":null,"ip":null,"nic_tag":null,"vlan_id":null,"gateway":null,"primary":false})");
}

TEST(VmNicReport, ReadsAnObjectOrAnArrayOfAHostsReport) {
  const struct {
    std::string_view json, want;
  } cases[] = {
      {R"({"mac":"02:AA:00:00:00:01","ip":"fd00::1","vlan_id":12,"primary":true,"model":"virtio"})",
       R"({"mac":"02:AA:00:00:00:01","ip":"fd00::1","nic_tag":null,"vlan_id":12,"gateway":null,)"
       R"("primary":true})"},
      {R"([null,"10.0.0.5","external"])",
       R"({"mac":null,"ip":"10.0.0.5","nic_tag":"external","vlan_id":null,"gateway":null,)"
       R"("primary":false})"},
      {R"({"vlan_id":5.0})", "invalid type: floating point `5.0`, expected u16"},
      {R"({"vlan_id":65536})", "invalid value: integer `65536`, expected u16"},
      {R"({"ip":"10.0.0.256"})", "invalid IP address syntax"},
      {R"({"primary":null})", "invalid type: null, expected a boolean"},
      {R"([null,null,null,null,null,false,1])",
       "invalid length 7, expected fewer elements in array"},
      {R"("nic")", R"(invalid type: string "nic", expected struct VmNicReport)"},
  };
  for (const auto& c : cases) {
    // The text is parsed to a plain value first, and that step must succeed, so the message
    // compared below comes from reading the record and not from the JSON syntax.
    auto report = record::from_value<VmNicReport>(record::from_json(c.json).value());
    EXPECT_EQ(report ? record::to_json(*report) : report.error().message(), c.want) << c.json;
  }
}

TEST(AddressFamily, TwoValuesAndNoCatchAll) {
  // The written form is lower case and the debug form upper case. They are not interchangeable:
  // `"V4"` does not read back.
  EXPECT_EQ(record::to_json(AddressFamily::V6), R"("v6")");
  EXPECT_EQ(record::to_debug(AddressFamily::V4), "V4");
  EXPECT_FALSE(record::from_json<AddressFamily>(R"("V4")"));
  // An unfamiliar family is an error here instead of becoming some `unknown` value.
  EXPECT_FALSE(record::from_json<AddressFamily>(R"("v5")"));
}

}  // namespace
}  // namespace corvel::store
