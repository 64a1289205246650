// The boot records and the site boot policy: their JSON forms, auto-enrolment, the policy check
// with every refusal, and the admin networking of an admitted node.
#include "corveld-store/compute/boot_policy.hpp"

#include <gtest/gtest.h>

#include "corvel-record/debug.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"
#include "corveld-store/compute/boot_record.hpp"
#include "corveld-store/compute/cn_boot_networking.hpp"

namespace corvel::store {
namespace {

// Reads a policy that the test expects to be readable. The error message is evaluated only when
// the expectation fails, so `error()` is not called on a good result.
BootPolicy policy_of(std::string_view json) {
  auto policy = record::from_json<BootPolicy>(json);
  EXPECT_TRUE(policy) << policy.error().message();
  // `EXPECT_TRUE` does not stop the test, so a failed read must still return something: a default
  // policy, rather than the value of a failed result.
  return policy ? *policy : BootPolicy{};
}

// Covers how absent and unknown fields are read and how empty ones are written, which differs by
// record: a policy writes an empty optional as null, while a declared node leaves it out.
TEST(BootPolicy, ReadsFromNothingAndWritesItsForms) {
  // An empty object is a complete policy: auto-enrolment is on and the lists are empty. All seven
  // keys are written back, whether or not they were given.
  EXPECT_EQ(record::to_json(policy_of("{}")),
            R"({"auto_enroll":true,"allowlist":[],"declared_nodes":[],"enrollment_pi":null,)"
            R"("enrollment_kernel_args":[],"admin_network":null,"pi_staging":[]})");
  // `Hostname` with a capital is an unknown key. It is skipped along with its nested value, so no
  // hostname is set, and `aggr_name` takes its default.
  const auto node = record::from_json<DeclaredBootNode>(
      R"({"member_macs":["02:00:00:00:00:01"],"lacp_mode":"off","Hostname":{"x":[1]}})");
  ASSERT_TRUE(node) << node.error().message();
  EXPECT_EQ(record::to_json(*node),
            R"({"member_macs":["02:00:00:00:00:01"],"lacp_mode":"off","aggr_name":"aggr0"})");
  // Column 18 is the closing brace, since a missing field is known only once the object ends.
  EXPECT_EQ(record::from_json<DeclaredBootNode>(R"({"member_macs":[]})").error().message(),
            "missing field `lacp_mode` at line 1 column 18");
  EXPECT_EQ(record::to_json(AllowEntry(AllowEntry::MacPrefix{"02:00"})),
            R"({"kind":"mac_prefix","value":"02:00"})");
  // An unknown `kind` is an error, not an entry that matches nothing.
  EXPECT_FALSE(record::from_json<AllowEntry>(R"({"kind":"serial","value":"x"})"));
  EXPECT_EQ(record::to_json(record::from_json<PiStageRequest>(
                                R"({"stamp":"s","platform_url":"https://x/p.tgz"})")
                                .value()),
            R"({"stamp":"s","platform_url":"https://x/p.tgz","platform_sha256":null,)"
            R"("boot_url":null,"boot_sha256":null})");

  // Every field of a policy may be left out, so its schema has no `required` list at all.
  auto schema = record::schema_of<BootPolicy>(record::SchemaSettings::data_model());
  EXPECT_FALSE(schema.find("required"));
  auto declared = record::schema_of<DeclaredBootNode>(record::SchemaSettings::data_model());
  // `aggr_name` is not required because it has a default. The names come out sorted, not in the
  // order the fields are declared.
  EXPECT_EQ(declared["required"].to_string(), R"(["lacp_mode","member_macs"])");
}

TEST(BootRecord, TheRootShadowIsNeitherStoredNorShown) {
  auto record = record::from_json<BootRecord>(
      R"({"mac":"02:00:00:00:00:01","state":"enrolled","discovered_at":"2026-01-02T03:04:05Z"})");
  ASSERT_TRUE(record) << record.error().message();
  // The JSON above names no boot mode, so a record without one reads as `Normal`.
  EXPECT_EQ(record->boot_mode, BootMode::Normal);
  EXPECT_FALSE(record::to_json(*record).contains("root_shadow"));
  // The shadow is set directly on the object, so the debug form is tested with a value present.
  record->root_shadow = "$6$SECRET";
  // Searches for the value and not for the field's name, so printing it under any label would
  // fail.
  EXPECT_FALSE(record::to_debug(*record).contains("SECRET"));
  // An unfamiliar state fails the read; it does not fall back to a catch-all member as the package
  // enums do.
  EXPECT_FALSE(record::from_json<BootState>(R"("unknown")"));
  // An empty update reads, and its five fields are written as nulls.
  EXPECT_EQ(record::to_json(record::from_json<BootRecordUpdate>("{}").value()),
            R"({"assigned_pi":null,"kernel_args":null,"networking":null,"address":null,)"
            R"("server_uuid":null})");
}

// Auto-enrolment being off outweighs a matching allowlist, an empty allowlist admits any node, and
// otherwise one matching entry is enough. In the last case `0c` and the tag `x` both miss, but
// `02:` matches.
TEST(BootPolicy, AllowsAutoEnrol) {
  const auto mac = "02:00:5e:10:00:01";
  // A MAC prefix is compared as text: the full address matches itself, while the same address with
  // a trailing colon is longer than the MAC and fails. A service tag is compared whole and without
  // regard to case, so `abc1234` matches `ABC1234` but neither `ABC12345` nor `ABC123`. A node
  // without a tag matches no tag entry.
  const struct {
    std::string_view policy;
    std::optional<std::string_view> tag;
    bool want;
  } cases[] = {
      {R"({"auto_enroll":false,"allowlist":[{"kind":"mac_prefix","value":"02:00:5e"}]})",
       std::nullopt, false},
      {"{}", std::nullopt, true},
      {"{}", "ABC1234", true},
      {R"({"allowlist":[{"kind":"mac_prefix","value":"02:00:5e"}]})", std::nullopt, true},
      {R"({"allowlist":[{"kind":"mac_prefix","value":"02:00:5e:10:00:01"}]})", std::nullopt, true},
      {R"({"allowlist":[{"kind":"mac_prefix","value":"02:00:5e:10:00:01:"}]})", std::nullopt,
       false},
      {R"({"allowlist":[{"kind":"service_tag","value":"abc1234"}]})", "ABC1234", true},
      {R"({"allowlist":[{"kind":"service_tag","value":"abc1234"}]})", "ABC12345", false},
      {R"({"allowlist":[{"kind":"service_tag","value":"abc1234"}]})", "ABC123", false},
      {R"({"allowlist":[{"kind":"service_tag","value":"abc1234"}]})", std::nullopt, false},
      {R"({"allowlist":[{"kind":"mac_prefix","value":"0c"},{"kind":"service_tag","value":"x"},)"
       R"({"kind":"mac_prefix","value":"02:"}]})",
       std::nullopt, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(policy_of(c.policy).allows_auto_enroll(mac, c.tag), c.want) << c.policy;
  }
}

// Each row yields one message, so rows with several faults also fix the order of the checks. The
// row with the stamp `-x`, an `ftp` URL and a reversed provision range expects the stamp's
// message: staging is checked before the admin network, and a stamp before its URL.
TEST(BootPolicy, EveryRefusalOfTheCheck) {
  const auto node = [](std::string_view fields) {
    // In a format string `{{` stands for one brace, so this wraps the fields in an object inside
    // the `declared_nodes` array.
    return fmt::format(R"({{"declared_nodes":[{{{}}}]}})", fields);
  };
  // A valid start of a node entry, to which rows append the field under test. It already uses the
  // MAC ending in `01`, which is what the rows about a MAC on two links collide with.
  const auto member = R"("member_macs":["02:00:00:00:00:01"],"lacp_mode":"active")";
  // `rest` is pasted directly after the last quoted address, so it is either empty or starts with
  // a comma.
  const auto network = [](std::string_view block, std::string_view start, std::string_view end,
                          std::string_view rest) {
    return fmt::format(R"({{"admin_network":{{"ipv4_block":"{}","provision_start_ipv4":"{}",)"
                       R"("provision_end_ipv4":"{}"{}}}}})",
                       block, start, end, rest);
  };
  // The stamp and platform URL given here are valid, so a refusal comes from the appended fields.
  // Like `rest`, they start with a comma.
  const auto stage = [](std::string_view fields) {
    return fmt::format(R"({{"pi_staging":[{{"stamp":"s1","platform_url":"https://h/p.tgz"{}}}]}})",
                       fields);
  };
  // A well-formed digest, so that its row is refused for the missing `boot_url` and not for the
  // digest.
  const std::string hex64(64, 'a');
  const struct {
    std::string policy, want;
  } cases[] = {
      {"{}", ""},
      {R"({"allowlist":[{"kind":"mac_prefix","value":"02:"},{"kind":"mac_prefix","value":"02:00:5"}]})",
       ""},
      {R"({"allowlist":[{"kind":"mac_prefix","value":"02:00:5E"}]})",
       R"(allowlist mac prefix "02:00:5E" is not a canonical-form mac prefix)"},
      {R"({"allowlist":[{"kind":"mac_prefix","value":""}]})",
       R"(allowlist mac prefix "" is not a canonical-form mac prefix)"},
      {R"({"allowlist":[{"kind":"mac_prefix","value":"02:00:00:00:00:00:"}]})",
       R"(allowlist mac prefix "02:00:00:00:00:00:" is not a canonical-form mac prefix)"},
      {fmt::format(R"({{"allowlist":[{{"kind":"service_tag","value":"{}"}}]}})",
                   std::string(64, 'A')),
       ""},
      {R"({"allowlist":[{"kind":"service_tag","value":"ab-12"}]})",
       R"(allowlist service tag "ab-12" must be 1-64 ASCII alphanumeric characters)"},
      {node(R"("member_macs":[],"lacp_mode":"off")"), "declared_nodes entry has no member macs"},
      {node(R"("member_macs":["02:00:5E:aa:bb:cc"],"lacp_mode":"off")"),
       R"(declared_nodes member mac "02:00:5E:aa:bb:cc" is not in canonical form)"},
      {node(R"("member_macs":["02005eaabbcc"],"lacp_mode":"off")"),
       R"(declared_nodes member mac "02005eaabbcc" is not in canonical form)"},
      {node(R"("member_macs":["02:00:00:00:00:01","02:00:00:00:00:01"],"lacp_mode":"off")"),
       "declared_nodes member mac 02:00:00:00:00:01 appears in more than one entry"},
      {node(fmt::format(R"({},"aggr_name":"aggr00000")", member)), ""},
      {node(fmt::format(R"({},"aggr_name":"AGGR0")", member)),
       R"(declared_nodes aggr name "AGGR0" must be aggr<N>)"},
      {node(fmt::format(R"({},"aggr_name":"aggr123456")", member)),
       R"(declared_nodes aggr name "aggr123456" must be aggr<N>)"},
      {node(R"("member_macs":["02:00:00:00:00:01"],"lacp_mode":"Active")"),
       R"(declared_nodes lacp mode "Active" must be active, passive, or off)"},
      {node(fmt::format(R"({},"hostname":"Node1")", member)), ""},
      {node(fmt::format(R"({},"hostname":"-node")", member)),
       R"(declared_nodes hostname "-node" must be an RFC-1123 label)"},
      {node(fmt::format(R"({},"hostname":"{}")", member, std::string(64, 'n'))),
       fmt::format(R"(declared_nodes hostname "{}" must be an RFC-1123 label)",
                   std::string(64, 'n'))},
      {node(fmt::format(R"({},"nic_tags":[{{"tag":"admin"}}])", member)),
       "declared_nodes nic tag \"admin\" must be 1-31 chars of [a-z0-9_], start with a letter, "
       "and not be `admin` (admin is implied)"},
      {node(fmt::format(R"({},"extra_aggrs":[{{"aggr_name":"aggr0","lacp_mode":"active",)"
                        R"("member_macs":["02:00:00:00:00:02"],"nic_tags":[{{"tag":"x"}}]}}])",
                        member)),
       R"(extra aggr name "aggr0" must be aggr<N> and unique on the node)"},
      {node(fmt::format(R"({},"extra_aggrs":[{{"aggr_name":"aggr1","lacp_mode":"active",)"
                        R"("member_macs":["02:00:00:00:00:02"],"nic_tags":[{{"tag":"x"}}]}}])",
                        member)),
       "extra aggr aggr1 needs two or more members (declare a dedicated single NIC as extra_nics "
       "instead)"},
      {node(fmt::format(
           R"({},"extra_aggrs":[{{"aggr_name":"aggr1","lacp_mode":"fast",)"
           R"("member_macs":["02:00:00:00:00:02","02:00:00:00:00:03"],"nic_tags":[]}}])",
           member)),
       R"(extra aggr aggr1 lacp mode "fast" must be active, passive, or off)"},
      {node(fmt::format(R"({},"extra_aggrs":[{{"aggr_name":"aggr1","lacp_mode":"off",)"
                        R"("member_macs":["02:00:00:00:00:02","x"],"nic_tags":[]}}])",
                        member)),
       R"(extra aggr aggr1 member mac "x" is not in canonical form)"},
      {node(fmt::format(
           R"({},"extra_aggrs":[{{"aggr_name":"aggr1","lacp_mode":"off",)"
           R"("member_macs":["02:00:00:00:00:02","02:00:00:00:00:01"],"nic_tags":[]}}])",
           member)),
       "extra aggr member mac 02:00:00:00:00:01 appears on more than one declared link"},
      {node(fmt::format(
           R"({},"extra_aggrs":[{{"aggr_name":"aggr1","lacp_mode":"off",)"
           R"("member_macs":["02:00:00:00:00:02","02:00:00:00:00:03"],"nic_tags":[]}}])",
           member)),
       "extra aggr aggr1 declares no nic tags"},
      {node(
           fmt::format(R"({},"extra_nics":[{{"mac":"02-00-00-00-00-09","nic_tags":[]}}])", member)),
       R"(extra nic mac "02-00-00-00-00-09" is not in canonical form)"},
      {node(
           fmt::format(R"({},"extra_nics":[{{"mac":"02:00:00:00:00:01","nic_tags":[]}}])", member)),
       "extra nic mac 02:00:00:00:00:01 appears on more than one declared link"},
      {node(
           fmt::format(R"({},"extra_nics":[{{"mac":"02:00:00:00:00:09","nic_tags":[]}}])", member)),
       "extra nic 02:00:00:00:00:09 declares no nic tags"},
      {node(fmt::format(
           R"({},"nic_tags":[{{"tag":"ext"}}],"extra_nics":[{{"mac":"02:00:00:00:00:09",)"
           R"("nic_tags":[{{"tag":"ext"}}]}}])",
           member)),
       "declared_nodes nic tag ext appears twice on one node"},
      {R"({"enrollment_pi":"a..b"})", R"(enrollment_pi "a..b" is not a valid PI stamp)"},
      {R"({"enrollment_pi":"20260622T191148Z","pi_staging":[{"stamp":"-x","platform_url":"ftp://x"}],)"
       R"("admin_network":{"ipv4_block":"10.0.0.0/24","provision_start_ipv4":"10.0.0.9",)"
       R"("provision_end_ipv4":"10.0.0.5"}})",
       R"(pi_staging stamp "-x" is not a valid PI stamp)"},
      {network("10.0.0.0/24", "10.0.0.10", "10.0.0.5", ""),
       "cn_boot provision range 10.0.0.10-10.0.0.5 must be ordered and inside 10.0.0.0/24"},
      {network("10.0.0.7/24", "10.0.1.5", "10.0.1.9", ""),
       "cn_boot provision range 10.0.1.5-10.0.1.9 must be ordered and inside 10.0.0.7/24"},
      {network("10.0.0.0/24", "10.0.0.5", "10.0.0.9", R"(,"dns_domain":"a..b")"),
       R"(admin_network dns_domain "a..b" must be dot-separated RFC-1123 labels)"},
      {network("10.0.0.0/24", "10.0.0.5", "10.0.0.9", R"(,"gateway":"10.0.0.255")"),
       "cn_boot gateway 10.0.0.255 must be a usable address inside 10.0.0.0/24"},
      {network("10.0.0.0/24", "10.0.0.5", "10.0.0.9", R"(,"gateway":"10.0.0.0")"),
       "cn_boot gateway 10.0.0.0 must be a usable address inside 10.0.0.0/24"},
      {network("10.0.0.0/24", "10.0.0.1", "10.0.0.1", ""),
       "cn_boot provision range 10.0.0.1-10.0.0.1 contains no allocatable address"},
      {network("10.0.0.0/24", "10.0.0.1", "10.0.0.2", R"(,"gateway":"10.0.0.2")"),
       "cn_boot provision range 10.0.0.1-10.0.0.2 contains no allocatable address"},
      {network("10.0.0.0/24", "10.0.0.5", "10.0.0.9",
               R"(,"gateway":"10.0.0.1","dns_domain":"dc.example")"),
       ""},
      {R"({"pi_staging":[{"stamp":"s1","platform_url":"https://h/p.tgz"},)"
       R"({"stamp":"s1","platform_url":"https://h/p.tgz"}]})",
       R"(pi_staging stamp "s1" is listed more than once)"},
      {R"({"pi_staging":[{"stamp":"s1","platform_url":"ftp://h/p.tgz"}]})",
       R"(pi_staging platform_url "ftp://h/p.tgz" must start with http:// or https://)"},
      {stage(R"(,"boot_url":"HTTP://h/b.tgz")"),
       R"(pi_staging boot_url "HTTP://h/b.tgz" must start with http:// or https://)"},
      {stage(R"(,"platform_sha256":"ABC")"),
       "pi_staging platform_sha256 must be 64 lowercase hexadecimal characters"},
      {stage(fmt::format(R"(,"boot_url":"https://h/b.tgz","boot_sha256":"{}x")",
                         std::string(63, 'a'))),
       "pi_staging boot_sha256 must be 64 lowercase hexadecimal characters"},
      {stage(fmt::format(R"(,"boot_sha256":"{}")", hex64)),
       "pi_staging boot_sha256 without a boot_url"},
  };
  for (const auto& c : cases) {
    auto policy = record::from_json<BootPolicy>(c.policy);
    // Every row must be readable, so that the message compared below comes from the check and not
    // from the reader. A failure here ends the test and leaves the later rows unrun.
    ASSERT_TRUE(policy) << c.policy << ": " << policy.error().message();
    auto valid = validate_boot_policy(*policy);
    // The refusals are conflicts, whose messages start with `conflict: `. The prefix is added here
    // so that rows hold the bare text; an empty `want` stays empty, or a passing policy would not
    // match it.
    const auto want =
        c.want.empty() || c.want.starts_with("conflict: ") ? c.want : "conflict: " + c.want;
    EXPECT_EQ(valid ? "" : valid.error().message(), want) << c.policy;
  }
}

TEST(CnBootNetworking, AdmittedNodesGetAnAddressAndTheirDeclaration) {
  // Without an admin network there is no range to allocate from, so the result is empty.
  EXPECT_FALSE(allocate_cn_boot_networking(BootPolicy{}, {}, "02:00:00:00:00:01"));
  const auto policy = policy_of(
      R"({"admin_network":{"ipv4_block":"10.1.0.0/24","provision_start_ipv4":"10.1.0.10",)"
      R"("provision_end_ipv4":"10.1.0.12","gateway":"10.1.0.10","resolvers":["10.1.0.2"]},)"
      R"("declared_nodes":[{"member_macs":["02:00:00:00:00:0a","02:00:00:00:00:0b"],)"
      R"("lacp_mode":"active","hostname":"cn1","nic_tags":[{"tag":"external"}]},)"
      R"({"member_macs":["02:00:00:00:00:0c"],"lacp_mode":"off","hostname":"cn2"}]})");
  auto bonded = allocate_cn_boot_networking(policy, {}, "02:00:00:00:00:0a");
  ASSERT_TRUE(bonded);
  EXPECT_EQ(bonded->address.to_string(), "10.1.0.11");
  // The netmask is worked out from the `/24`. The aggregation's name is the default, as the
  // declaration gives none, and the declared `nic_tags` come out as `extra_nic_tags`.
  EXPECT_EQ(record::to_json(bonded->networking),
            R"({"netmask":"255.255.255.0","gateway":"10.1.0.10","resolvers":["10.1.0.2"],)"
            R"("routes":{},"hostname":"cn1","dns_domain":null,"datacenter_name":null,)"
            R"("vlan_id":null,"mtu":null,"aggregation":{"name":"aggr0","lacp_mode":"active",)"
            R"("member_macs":["02:00:00:00:00:0a","02:00:00:00:00:0b"]},)"
            R"("extra_nic_tags":[{"tag":"external"}]})");
  auto single = allocate_cn_boot_networking(policy, {}, "02:00:00:00:00:0c");
  EXPECT_EQ(single->networking.hostname, "cn2");
  // A node with one member MAC and LACP off gets its hostname but no aggregation.
  EXPECT_FALSE(single->networking.aggregation);
  // MACs are compared by case, so `0A` does not find the node declared with `0a`. An undeclared
  // node still gets an address, only without a hostname.
  auto unknown = allocate_cn_boot_networking(policy, {}, "02:00:00:00:00:0A");
  EXPECT_FALSE(unknown->networking.hostname);
  const std::set taken{Ipv4Addr::parse("10.1.0.11").value(), Ipv4Addr::parse("10.1.0.12").value()};
  EXPECT_FALSE(allocate_cn_boot_networking(policy, taken, "02:00:00:00:00:0a"));

  // Any member of a bond maps to the first MAC its declaration lists, and that one maps to itself.
  // A MAC that no node declares comes back unchanged.
  EXPECT_EQ(bond_canonical_mac(policy, "02:00:00:00:00:0b"), "02:00:00:00:00:0a");
  EXPECT_EQ(bond_canonical_mac(policy, "02:00:00:00:00:0a"), "02:00:00:00:00:0a");
  EXPECT_EQ(bond_canonical_mac(policy, "02:00:00:00:00:0f"), "02:00:00:00:00:0f");
  // The first argument appears twice in the message, as the conflicting MAC and as the one to
  // decommission.
  EXPECT_EQ(bond_alias_conflict_error("m", "i").message(),
            "conflict: mac m is a declared bond member of i but has its own active boot record; "
            "decommission m or amend declared_nodes");
  // The same name that the reader fills in for a missing `aggr_name`.
  EXPECT_EQ(default_aggr_name(), "aggr0");
}

// A null `hostname` reads as absent, but a null `aggr_name` or `nic_tags` is an error, since a
// default covers only a missing key. A wrong type is reported before a missing field, as
// `lacp_mode` 5 shows. An empty `lacp_mode` is readable; judging the mode is left to
// `validate_boot_policy`.
TEST(DeclaredBootNode, ReaderFaults) {
  // `want` holds either the record written back or the error message. The array rows give fields
  // by position: the first two are enough, as the rest can be left out, and a tenth element is one
  // too many.
  const struct {
    std::string_view json, want;
  } cases[] = {
      {"{}", "missing field `member_macs`"},
      {R"({"member_macs":[],"lacp_mode":""})",
       R"({"member_macs":[],"lacp_mode":"","aggr_name":"aggr0"})"},
      {R"({"member_macs":[],"lacp_mode":"off","aggr_name":null})",
       "invalid type: null, expected a string"},
      {R"({"member_macs":[],"lacp_mode":"off","hostname":null})",
       R"({"member_macs":[],"lacp_mode":"off","aggr_name":"aggr0"})"},
      {R"({"member_macs":[],"lacp_mode":"off","hostname":""})",
       R"({"member_macs":[],"lacp_mode":"off","aggr_name":"aggr0","hostname":""})"},
      {R"({"member_macs":[],"lacp_mode":"off","nic_tags":null})",
       "invalid type: null, expected a sequence"},
      {R"({"lacp_mode":5})", "invalid type: integer `5`, expected a string"},
      {R"({"member_macs":[],"lacp_mode":"off","match_server_uuid":42})",
       "invalid type: integer `42`, expected a formatted UUID string"},
      {"[]", "invalid length 0, expected struct DeclaredBootNode with 9 elements"},
      {R"([[],"active"])", R"({"member_macs":[],"lacp_mode":"active","aggr_name":"aggr0"})"},
      {R"([[],"off","aggr0",null,null,null,[],[],[],1])",
       "invalid length 10, expected fewer elements in array"},
      {R"("x")", R"(invalid type: string "x", expected struct DeclaredBootNode)"},
  };
  for (const auto& c : cases) {
    // The text is first parsed into a value and the node is read from that, so these messages
    // carry no line and column, unlike the one for a node read straight from text.
    auto node = record::from_value<DeclaredBootNode>(record::from_json(c.json).value());
    EXPECT_EQ(node ? record::to_json(*node) : node.error().message(), c.want) << c.json;
  }
}

}  // namespace
}  // namespace corvel::store
