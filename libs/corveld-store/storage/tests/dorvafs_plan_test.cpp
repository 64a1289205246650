/*
 * Checks how a deployment plan is read from TOML, written as JSON and validated. read_dorvafs_plan
 * turns text into a NewDorvafsDeployment or an error with line and column, validate then applies
 * the rules between fields, and read_dorvafs_plan_file joins both steps for a file. Python's
 * tomllib serves as a second reader to compare against. Two tables hold most cases: one of faulty
 * texts, one of edits to a valid plan, with the message expected from each.
 */
#include "corveld-store/storage/dorvafs_plan.hpp"

#include <gtest/gtest.h>

#include "corvel-base/file.hpp"
#include "corvel-base/process.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/value.hpp"

namespace corvel::store {
namespace {

// A relative path, so the tests must run from the directory that contains tests/fixtures.
const Path FIXTURES = "tests/fixtures";

std::string fixture(std::string_view name) {
  return read_file(FIXTURES / name).take();
}

// Reads the text with a parser independent of the one under test. The TOML goes in on standard
// input, which avoids quoting it, and comes back as JSON. tomllib is part of Python from 3.11 on.
record::Value tomllib(std::string_view toml) {
  auto run = run_process(
      {.argv = {"/usr/bin/python3", "-c",
                "import json, sys, tomllib\nprint(json.dumps(tomllib.loads(sys.stdin.read())))"},
       .input = std::string(toml),
       .timeout = 60s});
  EXPECT_TRUE(run && run->status.success());
  return record::from_json(run->out).take();
}

// Reads the fixture anew on each call, so a test can edit its plan without affecting the next.
NewDorvafsDeployment minimal() {
  return read_dorvafs_plan(fixture("dorvafs-plan-minimal.toml")).take();
}

// Leaves out control_network and masters, because the test that uses it supplies them in array
// form and TOML does not allow a key twice.
constexpr std::string_view BASE_HEAD = R"(name = "fs"
image_uuid = "3f6a1c2e-8b4d-4e5f-9a0b-1c2d3e4f5a6b"
storage_network = { nic_tag = "storage", netmask = "255.255.255.0" }
)";

constexpr std::string_view BASE = R"(name = "fs"
image_uuid = "3f6a1c2e-8b4d-4e5f-9a0b-1c2d3e4f5a6b"
control_network = { nic_tag = "admin", netmask = "255.255.255.0" }
storage_network = { nic_tag = "storage", netmask = "255.255.255.0" }
masters = [["0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "10.10.0.11", "10.20.0.11"]]
)";

TEST(DorvafsPlan, FixturesReadAsTomllibReadsThem) {
  for (const auto* name : {"dorvafs-plan.toml", "dorvafs-plan-minimal.toml"}) {
    const auto text = fixture(name);
    auto plan = read_dorvafs_plan(text);
    // FAIL returns from the test, so the plan is not dereferenced below when reading failed.
    if (!plan) FAIL() << name << ": " << plan.error().message();
    auto read_back = record::from_value<NewDorvafsDeployment>(tomllib(text));
    if (!read_back) FAIL() << name << ": " << read_back.error().message();
    EXPECT_EQ(*read_back, *plan) << name;
    EXPECT_TRUE(plan->validate()) << name;
  }

  const auto full = read_dorvafs_plan(fixture("dorvafs-plan.toml")).take();
  EXPECT_EQ(full.image_uuid.to_string(), "3f6a1c2e-8b4d-4e5f-9a0b-1c2d3e4f5a6b");
  EXPECT_EQ(full.image_stamp, "");
  EXPECT_EQ(full.masters.size(), 2u);
  EXPECT_EQ(full.masters[1].storage_ip.to_string(), "10.20.0.12");
  // 4294967295 is the largest 32-bit unsigned value, so the mtu must survive the whole range both
  // when read and when written.
  EXPECT_EQ(full.control_network.mtu, 4294967295u);
  EXPECT_EQ(full.storage_nodes[1].labels.size(), 0u);
  EXPECT_FALSE(full.storage_nodes[1].disk_gb);

  // Going through a Value sorts the keys by name, unlike the pretty output further down, which
  // follows another order. An image_stamp given as empty text is still written, while the second
  // node's missing disk size and empty labels are left out.
  const auto value = record::to_value(full);
  EXPECT_EQ(
      record::to_json(value),
      R"({"admin_port":7500,"control_network":{"gateway":"10.10.0.1","mtu":4294967295,)"
      R"("netmask":"255.255.255.0","nic_tag":"admin","resolvers":["10.10.0.53"],"vlan_id":0},)"
      R"("gateway_storage_ips":["10.20.0.100","10.20.0.101"],)"
      R"("image_stamp":"","image_uuid":"3f6a1c2e-8b4d-4e5f-9a0b-1c2d3e4f5a6b",)"
      R"("masters":[{"cn_uuid":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","control_ip":"10.10.0.11",)"
      R"("storage_ip":"10.20.0.11"},{"cn_uuid":"1a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",)"
      R"("control_ip":"10.10.0.12","storage_ip":"10.20.0.12"}],"name":"fs-lab","region":7,)"
      R"("storage_network":{"netmask":"255.255.0.0","nic_tag":"storage","vlan_id":30},)"
      R"("storage_nodes":[{"cn_uuid":"2a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",)"
      R"("control_ip":"10.10.0.21","disk_gb":500,"labels":["rack=r1","disk=ssd"],)"
      R"("storage_ip":"10.20.0.21"},{"cn_uuid":"3a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",)"
      R"("control_ip":"10.10.0.22","storage_ip":"10.20.0.22"}]})");
}

TEST(DorvafsPlan, ArrayFormsDropWhatFollowsTheirLastMember) {
  // In array form the position decides the member. For the storage node, 9 lands on disk_gb and
  // the 0 after it is dropped; for the network, false fills the seventh and last member and "x"
  // and "y" are dropped. Too few elements are an error instead, as the fault table shows.
  auto plan = read_dorvafs_plan(std::string(BASE_HEAD) + R"(
masters = [["0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "10.10.0.11", "10.20.0.11", "more"]]
storage_nodes = [["2a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "10.1.0.1", "10.2.0.1", ["a=b"], 9, 0]]
control_network = ["admin", 0, "255.255.255.0", "10.1.0.254", [], 1500, false, "x", "y"]
)");
  ASSERT_TRUE(plan) << plan.error().message();
  EXPECT_EQ(plan->masters[0].storage_ip.to_string(), "10.20.0.11");
  EXPECT_EQ(plan->storage_nodes[0].disk_gb, 9u);
  EXPECT_EQ(plan->control_network.mtu, 1500u);
}

TEST(DorvafsPlan, PrettyJsonLeavesOutWhatHoldsNothing) {
  // Lists that hold nothing and optional members that were not given disappear, but a zero stays:
  // region and vlan_id are written as 0.
  EXPECT_EQ(record::to_json_pretty(minimal()), R"({
  "name": "fs-min",
  "image_uuid": "3f6a1c2e-8b4d-4e5f-9a0b-1c2d3e4f5a6b",
  "region": 0,
  "control_network": {
    "nic_tag": "admin",
    "vlan_id": 0,
    "netmask": "255.255.255.0"
  },
  "storage_network": {
    "nic_tag": "storage",
    "vlan_id": 0,
    "netmask": "255.255.255.0"
  },
  "masters": [
    {
      "cn_uuid": "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",
      "control_ip": "10.10.0.11",
      "storage_ip": "10.20.0.11"
    }
  ],
  "storage_nodes": [
    {
      "cn_uuid": "2a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",
      "control_ip": "10.10.0.21",
      "storage_ip": "10.20.0.21"
    }
  ]
})");
}

TEST(DorvafsPlan, FaultsNameTheirLineAndColumn) {
  const struct {
    std::string toml;
    std::string first_line;
    std::string reason;
  } cases[] = {
      {"Name = \"x\"\n", "TOML parse error at line 1, column 1",
       "unknown field `Name`, expected one of `name`, `image_uuid`, `image_stamp`, `region`, "
       "`control_network`, `storage_network`, `masters`, `storage_nodes`, `admin_port`, "
       "`gateway_storage_ips`"},
      {"", "", "missing field `name`"},
      {"region = \"7\"\n", "TOML parse error at line 1, column 10",
       "invalid type: string \"7\", expected u16"},
      {std::string(BASE) + "region = -1\n", "TOML parse error at line 6, column 10",
       "invalid value: integer `-1`, expected u16"},
      {std::string(BASE) + "storage_nodes = []\nadmin_port = 70000\n",
       "TOML parse error at line 7, column 14", "invalid value: integer `70000`, expected u16"},
      {"name = \"x\"\nimage_uuid = \"nope\"\n", "TOML parse error at line 2, column 14",
       "UUID parsing failed"},
      {"name = \"x\"\nimage_uuid = 7\n", "TOML parse error at line 2, column 14",
       "invalid type: integer `7`, expected a formatted UUID string"},
      {std::string(BASE) + "storage_nodes = [{ cn_uuid = \"2a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d\", "
                           "control_ip = \"10.1\", storage_ip = \"10.20.0.21\" }]\n",
       "TOML parse error at line 6", "invalid IPv4 address syntax"},
      {std::string(BASE) + "storage_nodes = [{ disk = 1 }]\n", "TOML parse error at line 6",
       "unknown field `disk`, expected one of `cn_uuid`, `control_ip`, `storage_ip`, `labels`, "
       "`disk_gb`"},
      {std::string(BASE) +
           "storage_nodes = [{ cn_uuid = \"2a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d\" }]\n",
       "TOML parse error at line 6", "missing field `control_ip`"},
      {std::string(BASE) + "storage_nodes = [[\"2a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d\", "
                           "\"10.1.0.1\", \"10.2.0.1\", [], -1]]\n",
       "TOML parse error at line 6", "invalid value: integer `-1`, expected u64"},
      {std::string(BASE) + "storage_nodes = [\"x\"]\n", "TOML parse error at line 6",
       "invalid type: string \"x\", expected struct NewDorvafsStorageNode"},
      {R"(masters = [["0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "10.10.0.11"]])",
       "TOML parse error at line 1",
       "invalid length 2, expected struct NewDorvafsMaster with 3 elements"},
      {"control_network = [\"admin\", 0]\n", "TOML parse error at line 1",
       "invalid length 2, expected struct DorvafsNetwork with 7 elements"},
      {"control_network = { nic-tag = \"a\" }\n", "TOML parse error at line 1",
       "unknown field `nic-tag`, expected one of `nic_tag`, `vlan_id`, `netmask`, `gateway`, "
       "`resolvers`, `mtu`, `shared_with_admin`"},
      {"control_network = { mtu = 1.5 }\n", "TOML parse error at line 1",
       "invalid type: floating point `1.5`, expected u32"},
      {"control_network = \"admin\"\n", "TOML parse error at line 1",
       "invalid type: string \"admin\", expected struct DorvafsNetwork"},
      {"name = \"a\"\nname = \"b\"\n", "TOML parse error at line 2", ""},
  };
  for (const auto& [toml, first_line, reason] : cases) {
    auto read = read_dorvafs_plan(toml);
    // Stops the test when a faulty text is accepted, since there would be no error to take the
    // message from.
    ASSERT_FALSE(read) << toml;
    const auto message = read.error().message();
    EXPECT_TRUE(message.starts_with(first_line)) << toml << "\n" << message;
    EXPECT_NE(message.find(reason), std::string::npos) << toml << "\n" << message;
  }
}

TEST(DorvafsPlan, FileReaderSaysWhichFileAndStep) {
  auto dir = TempDir::create().take();
  const auto path = dir.path() / "plan.toml";
  // The file has not been written yet, so this fails at the read step. The next two files get
  // further: the first fails to parse, the second parses but breaks a rule.
  auto missing = read_dorvafs_plan_file(path);
  EXPECT_TRUE(missing.error().message().starts_with("read " + path.string()))
      << missing.error().message();

  // A number where text is expected: valid TOML, but not a valid plan, and reported as a parse
  // failure all the same.
  ASSERT_TRUE(write_atomic(path, "name = 7\n"));
  EXPECT_TRUE(read_dorvafs_plan_file(path).error().message().starts_with("parse " + path.string()));

  // This plan is complete in form, so the message carries the path and the broken rule without
  // "read" or "parse".
  ASSERT_TRUE(write_atomic(path, std::string(BASE) + "storage_nodes = []\n"));
  EXPECT_EQ(read_dorvafs_plan_file(path).error().message(),
            path.string() + ": a deployment has 1 to 64 storage nodes");
}

using Edit = void (*)(NewDorvafsDeployment&);

NewDorvafsStorageNode node(int n) {
  return {.cn_uuid = Uuid::random(),
          .control_ip = Ipv4Addr::parse(fmt::format("10.10.1.{}", n)).take(),
          .storage_ip = Ipv4Addr::parse(fmt::format("10.20.1.{}", n)).take()};
}

Ipv4Addr ip(std::string_view text) {
  return Ipv4Addr::parse(text).take();
}

TEST(DorvafsPlan, ValidationNamesTheFirstBrokenRule) {
  const struct {
    // A plain function pointer is enough because the lambdas capture nothing.
    Edit edit;
    std::string refusal;  ///< Empty: passes.
  } cases[] = {
      {[](auto& p) { p.name = std::string(63, 'n'); }, ""},
      {[](auto& p) { p.name = std::string(64, 'n'); }, "name exceeds 63 bytes (64 given)"},
      {[](auto& p) { p.name = "a/b"; }, "name"},
      {[](auto& p) { p.name = "a\\b"; }, "name"},
      {[](auto& p) { p.name = "a.b"; }, ""},
      {[](auto& p) { p.admin_port = 0; }, "admin_port must be nonzero"},
      {[](auto& p) { p.admin_port = 1; }, ""},
      {[](auto& p) {
         // Five masters with distinct CNs and addresses pass; the case after it, with six, is
         // refused for the count before its repeated addresses are looked at.
         p.masters.clear();
         for (int n = 1; n <= 5; ++n) {
           auto n_ = node(100 + n);
           p.masters.push_back({n_.cn_uuid, n_.control_ip, n_.storage_ip});
         }
       },
       ""},
      {[](auto& p) { p.masters.assign(6, p.masters[0]); }, "a deployment has 1 to 5 masters"},
      {[](auto& p) { p.masters.clear(); }, "a deployment has 1 to 5 masters"},
      {[](auto& p) {
         p.storage_nodes.clear();
         for (int n = 1; n <= 64; ++n) p.storage_nodes.push_back(node(n));
       },
       ""},
      {[](auto& p) { p.storage_nodes.assign(65, p.storage_nodes[0]); },
       "a deployment has 1 to 64 storage nodes"},
      {[](auto& p) { p.control_network.nic_tag = ""; }, "nic tag \"\" is not valid"},
      {[](auto& p) { p.storage_network.nic_tag = "st orage"; },
       "nic tag \"st orage\" is not valid"},
      {[](auto& p) { p.storage_network.nic_tag = "St.or_a-ge9"; }, ""},
      {[](auto& p) {
         // The flag is set on the control network and then copied, so both carry it; the refusal
         // is about the control network.
         p.control_network.shared_with_admin = true;
         p.storage_network = p.control_network;
       },
       "shared_with_admin belongs on the storage network"},
      {[](auto& p) { p.storage_network.nic_tag = "admin"; },
       "the storage network must differ from the control network"},
      {[](auto& p) {
         // The same NIC tag on both networks is allowed once the VLAN differs; the case above,
         // with equal VLANs, is refused.
         p.storage_network.nic_tag = "admin";
         p.storage_network.vlan_id = 5;
       },
       ""},
      {[](auto& p) {
         // Here the netmask differs from that of the control network, which a shared network must
         // repeat.
         p.storage_network = p.control_network;
         p.storage_network.shared_with_admin = true;
         p.storage_network.netmask = ip("255.255.0.0");
       },
       "a storage network shared with admin must repeat the control network"},
      {[](auto& p) {
         // Gateway and mtu are not part of what must be repeated: with both changed, validation
         // gets as far as the next rule, that each storage address equals the control address.
         p.storage_network = p.control_network;
         p.storage_network.shared_with_admin = true;
         p.storage_network.gateway = ip("10.10.0.1");
         p.storage_network.mtu = 9000;
       },
       "with a shared admin network, storage address 10.20.0.11 must be the control address "
       "10.10.0.11"},
      {[](auto& p) {
         // On a shared network a machine's two addresses are one and the same, and that does not
         // count as used twice. The clash reported here is between the storage node and the
         // master.
         p.storage_network = p.control_network;
         p.storage_network.shared_with_admin = true;
         p.masters[0].storage_ip = p.masters[0].control_ip;
         p.storage_nodes[0].storage_ip = p.storage_nodes[0].control_ip = p.masters[0].control_ip;
       },
       "address 10.10.0.11 is used twice"},
      {[](auto& p) { p.masters[0].storage_ip = p.masters[0].control_ip; },
       "address 10.10.0.11 or 10.10.0.11 is used twice"},
      {[](auto& p) { p.storage_nodes[0].storage_ip = p.masters[0].control_ip; },
       "address 10.10.0.21 or 10.10.0.11 is used twice"},
      {[](auto& p) {
         // 256 consecutive addresses are the most that pass; the next case adds one more.
         for (uint32_t n = 0; n < 256; ++n) p.gateway_storage_ips.push_back({0x0a1e0000 + n});
       },
       ""},
      {[](auto& p) {
         for (uint32_t n = 0; n < 257; ++n) p.gateway_storage_ips.push_back({0x0a1e0000 + n});
       },
       "at most 256 gateway storage addresses"},
      {[](auto& p) { p.gateway_storage_ips = {ip("224.0.0.1")}; },
       "gateway storage address 224.0.0.1 is not usable"},
      {[](auto& p) { p.gateway_storage_ips = {ip("239.255.255.255")}; }, "is not usable"},
      {[](auto& p) { p.gateway_storage_ips = {ip("0.0.0.0")}; }, "is not usable"},
      {[](auto& p) { p.gateway_storage_ips = {ip("255.255.255.255")}; }, "is not usable"},
      {[](auto& p) { p.gateway_storage_ips = {ip("10.20.0.11")}; }, "is not usable"},
      {[](auto& p) { p.gateway_storage_ips = {ip("10.30.0.1"), ip("10.30.0.1")}; },
       "gateway storage address 10.30.0.1 is not usable"},
      {[](auto& p) {
         p.gateway_storage_ips = {ip("240.0.0.1"), ip("127.0.0.1"), ip("255.255.255.254")};
       },
       ""},
      {[](auto& p) { p.masters.push_back(p.masters[0]); }, "address"},
      {[](auto& p) {
         // Fresh addresses leave the CN as the one thing repeated. In the case above the whole
         // master is repeated, and there the address rule answers first.
         auto second = node(9);
         p.masters.push_back({p.masters[0].cn_uuid, second.control_ip, second.storage_ip});
       },
       "each master needs its own CN"},
      {[](auto& p) {
         // The same check among storage nodes. A master and a storage node may share a CN, as the
         // case after this one shows.
         auto second = node(9);
         second.cn_uuid = p.storage_nodes[0].cn_uuid;
         p.storage_nodes.push_back(second);
       },
       "each storage node needs its own CN"},
      {[](auto& p) { p.storage_nodes[0].cn_uuid = p.masters[0].cn_uuid; }, ""},
      {[](auto& p) { p.storage_nodes[0].labels = {"rack"}; }, "label \"rack\" must be key=value"},
      {[](auto& p) { p.storage_nodes[0].labels = {"=r1"}; },
       "label \"=r1\" may use only letters, digits, '.', '_' and '-'"},
      {[](auto& p) { p.storage_nodes[0].labels = {"a=b=c"}; }, "may use only"},
      {[](auto& p) { p.storage_nodes[0].labels = {"a=b c"}; }, "may use only"},
      {[](auto& p) { p.storage_nodes[0].labels = {"Host=x", "hostname=y"}; }, ""},
      {[](auto& p) { p.storage_nodes[0].labels = {"host=x"}; },
       "the host label comes from the node's CN; drop it from the plan"},
      {[](auto& p) {
         // Two faults in one node: the label is reported and the zero disk is not, which fixes the
         // order of these checks.
         p.storage_nodes[0].labels = {"bad"};
         p.storage_nodes[0].disk_gb = 0;
       },
       "label \"bad\" must be key=value"},
      {[](auto& p) { p.storage_nodes[0].disk_gb = 0; }, "a storage node needs a nonzero disk"},
      {[](auto& p) {
         // The name is checked before the number of masters, so the six masters go unmentioned.
         p.name = "";
         p.masters.assign(6, p.masters[0]);
       },
       "name is empty"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Each case starts from a fresh valid plan, so its edit is the one reason for a refusal.
    auto plan = minimal();
    plan.storage_nodes[0].control_ip = ip("10.10.0.21");
    plan.storage_nodes[0].storage_ip = ip("10.20.0.21");
    cases[i].edit(plan);
    // validate may only judge the plan; the JSON taken here must be the same after it, whether the
    // plan passes or not.
    const auto before = record::to_json(plan);
    auto checked = plan.validate();
    EXPECT_EQ(record::to_json(plan), before);
    if (cases[i].refusal.empty()) {
      EXPECT_TRUE(checked) << i << ": " << checked.error().message();
    } else {
      ASSERT_FALSE(checked) << i;
      // A substring is enough, so a case that expects just "name" or "address" pins the rule but
      // not its full wording.
      EXPECT_NE(checked.error().message().find(cases[i].refusal), std::string::npos)
          << i << ": " << checked.error().message();
    }
  }
}

TEST(DorvafsPlan, ZoneNamesAndLabels) {
  EXPECT_EQ(master_alias(1), "corvel-dorvafs-master0");
  // Node ids count from 1 and aliases from 0, so 3 gives master2. An id of 0 gives master0 as well
  // instead of wrapping around to a huge number.
  EXPECT_EQ(master_alias(0), "corvel-dorvafs-master0");
  EXPECT_EQ(master_alias(3), "corvel-dorvafs-master2");
  EXPECT_EQ(storage_alias(0), "corvel-dorvafs-storage0");
  const auto cn = Uuid::parse("2a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d").take();
  // The host label is built from the CN and placed ahead of the plan's labels. validate refuses a
  // "host" label in the plan, so the two cannot collide.
  EXPECT_EQ(storage_labels(cn, {}), std::vector<std::string>{"host=" + cn.to_string()});
  EXPECT_EQ(storage_labels(cn, {"rack=r1"}),
            (std::vector<std::string>{"host=" + cn.to_string(), "rack=r1"}));
  EXPECT_EQ(dorvafs_cluster_owner(cn), "dorvafs deployment " + cn.to_string());
}

}  // namespace
}  // namespace corvel::store
