#include "corvel-record/toml.hpp"

#include <gtest/gtest.h>

#include "corvel-base/address.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"

namespace plans {
namespace {

using namespace corvel;
using record::ReadError;
using record::Value;

struct Network {
  std::string nic_tag;
  uint16_t vlan_id = 0;
  Ipv4Addr netmask;
  std::optional<Ipv4Addr> gateway;
  std::vector<Ipv4Addr> resolvers;
  std::optional<uint32_t> mtu;
  CORVEL_DESCRIBED;
};

struct Master {
  Uuid cn_uuid;
  Ipv4Addr control_ip;
  CORVEL_DESCRIBED;
};

struct Plan {
  std::string name;
  Uuid image_uuid;
  std::optional<std::string> image_stamp;
  uint16_t region = 0;
  Network control_network;
  Network storage_network;
  std::vector<Master> masters;
  CORVEL_DESCRIBED;
};

CORVEL_RECORD(Network, deny_unknown, omit_absent, FIELD(nic_tag), FIELD(vlan_id).defaulted(),
              FIELD(netmask), FIELD(gateway), FIELD(resolvers).omit_empty(), FIELD(mtu));
CORVEL_RECORD(Master, deny_unknown, FIELD(cn_uuid), FIELD(control_ip));
CORVEL_RECORD(Plan, deny_unknown, omit_absent, FIELD(name), FIELD(image_uuid), FIELD(image_stamp),
              FIELD(region).defaulted(), FIELD(control_network), FIELD(storage_network),
              FIELD(masters));

constexpr std::string_view PLAN = R"(# Every form that a plan may take.
name = 'lab'
image_uuid = "{0A2B4C6D-8E9F-4A1B-8C2D-3E4F5A6B7C8D}"
storage_network = ["storage", 7, "255.255.0.0", "10.1.0.1", ["10.1.0.2"], 9000, "ignored"]

[control_network]
nic_tag = """
admin"""
netmask = "255.255.255.0"
resolvers = ["10.0.0.2", "10.0.0.3"]

[[masters]]
cn_uuid = [10, 43, 76, 109, 142, 159, 74, 27, 140, 45, 62, 79, 90, 107, 124, 141, 255]
control_ip = "10.0.0.10"

[[masters]]
)";

std::string outcome(std::string_view document) {
  auto plan = record::from_toml<Plan>(document);
  return plan ? record::to_json(*plan) : plan.error().message();
}

TEST(Toml, ReadsEveryFormOfAPlan) {
  std::string masters =
      R"([{"cn_uuid":"0a2b4c6d-8e9f-4a1b-8c2d-3e4f5a6b7c8d","control_ip":"10.0.0.10"},)"
      R"({"cn_uuid":"0a2b4c6d-8e9f-4a1b-8c2d-3e4f5a6b7c8d","control_ip":"10.0.0.11"}])";
  std::string document(PLAN);
  document += "cn_uuid = \"0a2b4c6d8e9f4a1b8c2d3e4f5a6b7c8d\"\ncontrol_ip = \"10.0.0.11\"\n";
  EXPECT_EQ(outcome(document),
            R"({"name":"lab","image_uuid":"0a2b4c6d-8e9f-4a1b-8c2d-3e4f5a6b7c8d","region":0,)"
            R"("control_network":{"nic_tag":"admin","vlan_id":0,"netmask":"255.255.255.0",)"
            R"("resolvers":["10.0.0.2","10.0.0.3"]},"storage_network":{"nic_tag":"storage",)"
            R"("vlan_id":7,"netmask":"255.255.0.0","gateway":"10.1.0.1","resolvers":["10.1.0.2"],)"
            R"("mtu":9000},"masters":)" +
                masters + "}");
}

TEST(Toml, FaultsAreShownWhereTheyLie) {
  std::string_view head = R"(name = "lab"
image_uuid = "0a2b4c6d-8e9f-4a1b-8c2d-3e4f5a6b7c8d"
control_network = { nic_tag = "admin", netmask = "255.255.255.0" }
)";
  auto with = [&](std::string_view tail) { return std::string(head) + std::string(tail); };
  std::pair<std::string, std::string> cases[] = {
      {with("storage_network = 5\nmasters = []\n"),
       "TOML parse error at line 4, column 19\n  |\n4 | storage_network = 5\n  |                   "
       "^\n"
       "invalid type: integer `5`, expected struct Network"},
      {with("storage_network = { nic_tag = \"s\", netmask = \"255.0.0.0\" }\nmasters = []\n"
            "\t  \"régions\" = 1\n"),
       "TOML parse error at line 6, column 4\n  |\n6 | \t  \"régions\" = 1\n  | \t  ^^^^^^^^^\n"
       "unknown field `régions`, expected one of `name`, `image_uuid`, `image_stamp`, `region`, "
       "`control_network`, `storage_network`, `masters`"},
      {with("masters = []\n[storage_network]\nnic_tag = \"s\"\n"),
       "TOML parse error at line 5, column 1\n  |\n5 | [storage_network]\n  | ^^^^^^^^^^^^^^^^^\n"
       "missing field `netmask`"},
      {with("storage_network = { nic_tag = 's', netmask = '1.2.3.4' }\n[[masters]]\ncn_uuid = [1, "
            "2]\n"),
       "TOML parse error at line 6, column 11\n  |\n6 | cn_uuid = [1, 2]\n  |           ^^^^^^\n"
       "invalid length 2, expected a formatted UUID string"},
      {with("storage_network = { nic_tag = 's', netmask = '1.2.3.4' }\n[[masters]]\ncn_uuid = [1, "
            "256]\n"),
       "TOML parse error at line 6, column 15\n  |\n6 | cn_uuid = [1, 256]\n  |               ^^^\n"
       "invalid value: integer `256`, expected u8"},
      {with("storage_network = 1979-05-27T07:32:00Z\nmasters = []\n"),
       "TOML parse error at line 4, column 19\n  |\n4 | storage_network = 1979-05-27T07:32:00Z\n"
       "  |                   ^^^^^^^^^^^^^^^^^^^^\nunknown field `$datetime`, expected one of "
       "`nic_tag`, `vlan_id`, `netmask`, `gateway`, `resolvers`, `mtu`"},
      {with("masters = []\n"), "missing field `storage_network`"},
      {with("name = \"again\"\n"),
       "TOML parse error at line 4, column 8\n  |\n4 | name = \"again\"\n"
       "  |        ^\nError while parsing key-value pair: cannot "
       "redefine existing string 'name'"},
      {"name = \"x\" y\n",
       "TOML parse error at line 1, column 12\n  |\n1 | name = \"x\" y\n"
       "  |            ^\nError while parsing key-value pair: expected a "
       "comment or whitespace, saw 'y'"},
  };
  for (const auto& [document, expected] : cases) EXPECT_EQ(outcome(document), expected) << document;

  auto faulty = record::from_toml<Plan>(with("masters = []\n"));
  const ReadError* cause = faulty.error().find<ReadError>();
  ASSERT_TRUE(cause);
  EXPECT_EQ(cause->category, ReadError::Category::Data);
}

}  // namespace
}  // namespace plans
