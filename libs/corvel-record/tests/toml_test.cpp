/*
 * Tests reading TOML into records and writing it back, with a deployment plan as the example. The
 * reading half feeds in documents and compares either the resulting JSON or the full error text,
 * including the line and caret that point at the fault. The writing half pins the output to the
 * character, since its layout and quoting must stay stable. Python's tomllib then reads the
 * written text as an independent witness, so /usr/bin/python3 must be recent enough to include it.
 */
#include "corvel-record/toml.hpp"

#include <gtest/gtest.h>

#include "corvel-base/address.hpp"
#include "corvel-base/process.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"

namespace plans {
namespace {

using namespace corvel;
using record::Array;
using record::Object;
using record::ReadError;
using record::Value;

// The order of the members matters: a network may also be given as a plain list, whose items are
// matched to members by position.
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

// Absent optionals and empty lists are dropped on writing, while vlan_id is written even when it
// is 0.
CORVEL_RECORD(Network, deny_unknown, omit_absent, FIELD(nic_tag), FIELD(vlan_id).defaulted(),
              FIELD(netmask), FIELD(gateway), FIELD(resolvers).omit_empty(), FIELD(mtu));
CORVEL_RECORD(Master, deny_unknown, FIELD(cn_uuid), FIELD(control_ip));
// Unknown keys are refused at this level too, and the error lists the known ones in the order
// given here.
CORVEL_RECORD(Plan, deny_unknown, omit_absent, FIELD(name), FIELD(image_uuid), FIELD(image_stamp),
              FIELD(region).defaulted(), FIELD(control_network), FIELD(storage_network),
              FIELD(masters));

// The storage network is a list: six items fill the six members in order and the seventh is
// dropped. The first master's UUID is a list of seventeen numbers, of which the last is dropped as
// well. The line break right after the opening quotes of nic_tag is not part of the string. The
// text stops after a [[masters]] header, so a caller must add the keys of that last master.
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

// Folds success and failure into one string, so a test can compare either with a single literal.
std::string outcome(std::string_view document) {
  auto plan = record::from_toml<Plan>(document);
  return plan ? record::to_json(*plan) : plan.error().message();
}

TEST(Toml, ReadsEveryFormOfAPlan) {
  std::string masters =
      R"([{"cn_uuid":"0a2b4c6d-8e9f-4a1b-8c2d-3e4f5a6b7c8d","control_ip":"10.0.0.10"},)"
      R"({"cn_uuid":"0a2b4c6d-8e9f-4a1b-8c2d-3e4f5a6b7c8d","control_ip":"10.0.0.11"}])";
  std::string document(PLAN);
  // Completes the open [[masters]] entry with a UUID that has no hyphens. Braces with capitals and
  // a list of numbers are covered by PLAN; all must come out in the same lower-case form.
  document += "cn_uuid = \"0a2b4c6d8e9f4a1b8c2d3e4f5a6b7c8d\"\ncontrol_ip = \"10.0.0.11\"\n";
  // The document never sets region, so its default 0 appears, while the absent image_stamp,
  // gateway and mtu leave no key behind.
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
  // Columns and carets count characters, not bytes: "régions" with its quotes gets nine carets,
  // and the tab is repeated in the caret line to keep them aligned. A missing member is blamed on
  // the header of its table, but one missing at the top level has no position at all. List items
  // are checked in order, so 256 is reported before the short length. A date reads as a table with
  // the key $datetime. A line break inside a key is shown as `?`, which keeps the message from
  // splitting.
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
      {with("storage_network = { nic_tag = 's', netmask = '1.2.3.4' }\n\"a\\nINJ=1\" = 1\n"),
       "TOML parse error at line 5, column 1\n  |\n5 | \"a\\nINJ=1\" = 1\n  | ^^^^^^^^^^\n"
       "unknown field `a?INJ=1`, expected one of `name`, `image_uuid`, `image_stamp`, `region`, "
       "`control_network`, `storage_network`, `masters`"},
      {"name = \"x\" y\n",
       "TOML parse error at line 1, column 12\n  |\n1 | name = \"x\" y\n"
       "  |            ^\nError while parsing key-value pair: expected a "
       "comment or whitespace, saw 'y'"},
  };
  // The document is streamed on failure, because the expected text alone may not show which case
  // broke.
  for (const auto& [document, expected] : cases) EXPECT_EQ(outcome(document), expected) << document;

  // The text is valid TOML but does not fit Plan, which is what the category Data stands for here,
  // as opposed to a syntax error.
  auto faulty = record::from_toml<Plan>(with("masters = []\n"));
  // Looks for the typed cause inside the general error; the assertion after it guards the pointer.
  const ReadError* cause = faulty.error().find<ReadError>();
  ASSERT_TRUE(cause);
  EXPECT_EQ(cause->category, ReadError::Category::Data);
}

// Builds the plan whose written form the tests below spell out. The quotes in its name force
// escaping, image_stamp is left unset to show that it is omitted, and region keeps its default 0,
// which is still written.
Plan sample_plan() {
  Uuid image = *Uuid::parse("0a2b4c6d-8e9f-4a1b-8c2d-3e4f5a6b7c8d");
  // No gateway, vlan_id or mtu, in contrast to storage: only vlan_id may appear in the output, as
  // 0.
  Network control{.nic_tag = "admin",
                  .netmask = *Ipv4Addr::parse("255.255.255.0"),
                  .resolvers = {*Ipv4Addr::parse("10.0.0.2"), *Ipv4Addr::parse("10.0.0.3")}};
  Network storage{.nic_tag = "storage",
                  .vlan_id = 7,
                  .netmask = *Ipv4Addr::parse("255.255.0.0"),
                  .gateway = *Ipv4Addr::parse("10.1.0.1"),
                  .resolvers = {*Ipv4Addr::parse("10.1.0.2")},
                  .mtu = 9000};
  return Plan{
      .name = "lab \"east\"",
      .image_uuid = image,
      .control_network = control,
      .storage_network = storage,
      .masters = {{image, *Ipv4Addr::parse("10.0.0.10")}, {image, *Ipv4Addr::parse("10.0.0.11")}}};
}

TEST(TomlWriter, LaysOutPlainKeysThenTablesInWireOrder) {
  // Starts with a line break, which becomes the blank line before the table header. It is shared
  // by both layouts because a list of one item stays on one line even in the multi-line layout.
  constexpr std::string_view TAIL = R"(
[storage_network]
nic_tag = "storage"
vlan_id = 7
netmask = "255.255.0.0"
gateway = "10.1.0.1"
resolvers = ["10.1.0.2"]
mtu = 9000

[[masters]]
cn_uuid = "0a2b4c6d-8e9f-4a1b-8c2d-3e4f5a6b7c8d"
control_ip = "10.0.0.10"

[[masters]]
cn_uuid = "0a2b4c6d-8e9f-4a1b-8c2d-3e4f5a6b7c8d"
control_ip = "10.0.0.11"
)";
  // Ends just before resolvers, the one key whose text differs between the two layouts.
  constexpr std::string_view HEAD = R"(name = "lab \"east\""
image_uuid = "0a2b4c6d-8e9f-4a1b-8c2d-3e4f5a6b7c8d"
region = 0

[control_network]
nic_tag = "admin"
vlan_id = 0
netmask = "255.255.255.0"
)";
  Plan plan = sample_plan();
  EXPECT_EQ(*record::to_toml(plan),
            std::string(HEAD) + "resolvers = [\"10.0.0.2\", \"10.0.0.3\"]\n" + std::string(TAIL));
  // Each item goes on its own line, indented by four spaces, with a comma after the last one too.
  EXPECT_EQ(*record::to_toml(plan, record::TomlArrays::MultiLine),
            std::string(HEAD) + "resolvers = [\n    \"10.0.0.2\",\n    \"10.0.0.3\",\n]\n" +
                std::string(TAIL));

  // An empty list of tables stays a plain key; a list of lists and a table inside a list are
  // inline, and only the outer list breaks into lines.
  plan.masters.clear();
  // As a plain key, masters must move ahead of the table headers; written after [control_network]
  // it would belong to that table.
  std::string written = *record::to_toml(plan);
  EXPECT_TRUE(written.starts_with(R"(name = "lab \"east\""
image_uuid = "0a2b4c6d-8e9f-4a1b-8c2d-3e4f5a6b7c8d"
region = 0
masters = []

[control_network]
)")) << written;
  // The null member "c" is silently left out, since TOML has no null.
  Value nested = Object{{"grid", Array{Array{1, 2}, Object{{"a", "b"}, {"c", Value()}}}}};
  EXPECT_EQ(*record::to_toml(nested, record::TomlArrays::MultiLine),
            "grid = [\n    [1, 2],\n    { a = \"b\" },\n]\n");
}

// The text of a plan is hashed into its revision, so these forms must never change.
TEST(TomlWriter, QuotesStringsAndKeysByFixedRules) {
  std::pair<std::string, std::string> cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1b\x7f", 4), R"("\u0000\u0001\u001B\u007F")"},
      {"c1 \u0085\u009b, not \u00a0", "\"c1 \\u0085\\u009B, not \u00a0\""},
      {"régions ünd 'quotes'", R"("régions ünd 'quotes'")"},
  };
  for (const auto& [text, quoted] : cases)
    EXPECT_EQ(*record::to_toml(Value(Object{{"k", text}})), "k = " + quoted + "\n") << text;

  // Keys come out in byte order, not in the order given. Letters, digits, hyphens and underscores
  // may stay bare; "dotted.key" needs its quotes, or it would be read as key inside a table named
  // dotted.
  Value keys = Object{{"bare-key_9", 1}, {"needs quote", 2}, {"", 3}, {"dotted.key", 4}};
  EXPECT_EQ(*record::to_toml(keys),
            "\"\" = 3\nbare-key_9 = 1\n\"dotted.key\" = 4\n"
            "\"needs quote\" = 2\n");
}

TEST(TomlWriter, RefusesWhatTomlCannotHold) {
  // A TOML document is a table at its root, so a bare list has no form.
  EXPECT_FALSE(record::to_toml(Value(Array{1})));
  // A null in a list is an error, unlike a null member of a table, which is dropped.
  EXPECT_FALSE(record::to_toml(Value(Object{{"list", Array{1, Value()}}})));
}

/// Python's own reader, which shares no code with ours, must see the values that we wrote.
TEST(TomlWriter, PythonReadsTheSameValues) {
  Plan plan = sample_plan();
  // Adds what a plan lacks: floats, a negative number, a boolean, an empty table, and a list of
  // tables two levels down.
  Value document = Object{{"real", 0.1},
                          {"big", 1e300},
                          {"negative", -7},
                          {"flag", false},
                          {"empty", Object{}},
                          {"odd", "\x01\\\"\t é"},
                          {"sub", Object{{"deep", Object{{"x", Array{Object{{"y", 1}}}}}}}}};
  for (auto arrays : {record::TomlArrays::Compact, record::TomlArrays::MultiLine}) {
    for (const Value& expected : {record::to_value(plan), document}) {
      std::string text = *record::to_toml(expected, arrays);
      auto run = run_process(
          {.argv =
               {"/usr/bin/python3", "-c",
                "import json, sys, tomllib\nprint(json.dumps(tomllib.loads(sys.stdin.read())))"},
           .input = text,
           .timeout = 60s});
      // Stops before run->out is read, since there is no output to compare if the process failed.
      ASSERT_TRUE(run && run->status.success()) << text;
      // The comparison goes through JSON, and a Value of 1 differs from one of 1.0, so a number
      // that changed from real to integer on the way would be caught.
      EXPECT_EQ(*record::from_json(run->out), expected) << text;
    }
    // The same text must also survive our own reader, this time back into the typed plan.
    EXPECT_EQ(*record::from_toml<Plan>(*record::to_toml(plan, arrays)), plan);
  }
}

}  // namespace
}  // namespace plans
