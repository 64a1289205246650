/*
 * Pins down how answers documents are read, written back and checked, along with the parsers for
 * the values inside them. Most tests loop over a table of given and expected texts and turn
 * failures into text too, so that accepted and rejected input share one table. JSON is written
 * with single quotes to spare the escapes, and the quotes are swapped before parsing.
 */
#include <gtest/gtest.h>

#include "corvel-base/text.hpp"
#include "corvel-config-core/answers/addressing.hpp"
#include "corvel-config-core/answers/mode.hpp"
#include "corvel-config-core/answers/values.hpp"
#include "corvel-config-core/preflight.hpp"
#include "corvel-config-core/schema.hpp"
#include "corvel-config-core/tests/documents.hpp"
#include "corvel-record/json.hpp"

namespace corvel::config::test {
namespace {

struct Case {
  const char* given;
  const char* expected;
};

// What is written back enters the hashes, so every default and omission counts.
TEST(Answers, AreWrittenBackByTheRulesOfEachSection) {
  // The rows show what is kept and what is dropped. An array may stand for an object and end
  // early, so "[]" is an empty document. A null, an empty node list and false flags such as
  // host_private vanish, while vlan 0 and spares 0 stay. Sections come out in a fixed order and
  // networks sorted by name. An empty dorva section gains enabled false, whereas an empty lan
  // stays empty. Missing nameservers become ns0, but a declared empty list is kept. Unrecognised
  // names are written back as unknown.
  const Case cases[] = {
      {"[]", "{}"},
      {"{'datacenter':null,'nodes':[],'typo':1}", "{}"},
      {"{'secrets':{'mode':'vault','sealed':'x'}}", "{'secrets':{'mode':'unknown'}}"},
      {"{'datacenter':{'name':'a','ref':{}}}", "{'datacenter':{'ref':{},'name':'a'}}"},
      {"{'datacenter':{'networks':{'b':{'host_private':false,'reserved':[]},'a':{'vlan':0}}}}",
       "{'datacenter':{'networks':{'a':{'vlan':0},'b':{}}}}"},
      {"{'datacenter':{'lan':{},'clickhouse':{},'booter':{},'dorva':{}}}",
       "{'datacenter':{'dorva':{'enabled':false},'booter':{'enabled':false},'clickhouse':{'enabled'"
       ":false},'lan':{}}}"},
      {"{'datacenter':{'dns':{'acme':{}}}}",
       "{'datacenter':{'dns':{'nameservers':['ns0'],'acme':{'enabled':false,'directory':'"
       "letsencrypt-staging'}}}}"},
      {"{'datacenter':{'dns':{'nameservers':[],'provider':{'kind':{'cloudflare':null}}}}}",
       "{'datacenter':{'dns':{'nameservers':[],'provider':{'kind':'cloudflare'}}}}"},
      {"{'nodes':[{'storage':{'bootable':false,'spares':0,'vdevs':[['Mirror',[]]],'boot':{}}}]}",
       "{'nodes':[{'storage':{'spares':0,'vdevs':[{'kind':'unknown','disks':[]}],'boot':{}}}]}"},
      {"{'nodes':[{'nics':{'a':{'mac':null,'select':{},'x':1}}}]}",
       "{'nodes':[{'nics':{'a':{'select':{}}}}]}"},
  };
  for (auto [given, expected] : cases) {
    auto answers = answers_from_text(replace_all(given, "'", "\""));
    ASSERT_TRUE(answers) << given << ": " << answers.error().joined();
    // The quotes are swapped back here, so the expected column can use single quotes as well.
    EXPECT_EQ(replace_all(record::to_json(*answers), "\"", "'"), expected);
  }
}

TEST(Answers, AMalformedTextIsReportedWithLineAndColumn) {
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{\n 'nodes': [],\n}", "trailing comma at line 3 column 1"},
      {"{'nodes': null}", "invalid type: null, expected a sequence at line 1 column 14"},
      {"{'secrets':{},'secrets':{}}", "duplicate field `secrets` at line 1 column 23"},
      {"[null, null, [], null, null]", "trailing characters at line 1 column 24"},
      {"{'nodes':[{'nics':{'a':'igb0'}}]}",
       "invalid type: string \"igb0\", expected struct Raw at line 1 column 29"},
      {"{'nodes':[{'nics':{'a':{}}}]}",
       "nic binding must set one of `mac`, `select`, or `aggregate` at line 1 column 25"},
      {"{'nodes':[{'nics':{'a':{'mac':'','aggregate':{}}}}]}",
       "nic binding sets more than one of `mac`, `select`, `aggregate`; use exactly one at line 1 "
       "column 48"},
      {"{'nodes':[{'storage':{'vdevs':[{}]}}]}", "missing field `kind` at line 1 column 33"},
      {"{'datacenter':[]}",
       "invalid type: sequence, expected struct Datacenter at line 1 column 14"},
      {"{'datacenter':{'networks':{'a':{'vlan':65536}}\n}}",
       "invalid value: integer `65536`, expected u16 at line 2 column 1"},
      {"{'datacenter':{'networks':{'a':{'cn_range':['x']}}\n}}",
       "invalid length 1, expected an array of length 2 at line 2 column 1"},
      {"{'datacenter':{'booter':{'pi':{'source':'latest'}}\n}}",
       "unknown variant `latest`, expected `vesprix` or `vudideda-duzoz` at line 2 column 1"},
  };
  for (auto [given, expected] : cases) {
    // Swapping one quote character for another keeps every column in place.
    auto answers = answers_from_text(replace_all(given, "'", "\""));
    ASSERT_FALSE(answers) << given;
    EXPECT_EQ(answers.error().joined(), expected);
  }
}

TEST(Answers, TheModeFollowsFromTheShape) {
  // What counts is whether a definition member is present, not whether it is useful: an empty name
  // already makes a genesis document. Empty lists and maps do not count, so ntp beside a reference
  // is still a join and an empty networks map is neither form, yet an empty lan section does
  // count.
  const Case cases[] = {
      {"{'nodes':[{}]}", "standalone"},
      {"{'nodes':[{},{}]}",
       "no datacenter layer and 2 node sections (standalone requires exactly 1)"},
      {"{'datacenter':{'name':''}}", "genesis"},
      {"{'datacenter':{'ref':{},'ntp':[]}}", "join"},
      {"{'datacenter':{'networks':{}}}", "datacenter layer is present but empty (neither form)"},
      {"{'datacenter':{'ref':{},'lan':{}}}",
       "datacenter layer sets both the reference and definition forms"},
  };
  for (auto [given, expected] : cases) {
    auto mode = derive_mode(answers_of(json(given)));
    EXPECT_EQ(mode ? wire_name(*mode) : mode.error().message(), expected);
  }
}

TEST(Answers, UndeclaredKeysAreFoundAtEveryDepth) {
  // Guards against false warnings: a full example document must yield none.
  EXPECT_EQ(summary(unknown_fields(json(example("multi-node/answers")))), "");

  // Puts unknown keys at the root, in array elements, in a map of networks and in nested sections.
  // 'typo' holds a further key, to show that only the outermost unknown one is reported.
  const char* text = R"({
    'typo': {'deeper': 1},
    'nodes': [{}, {'a/b': 1, 'nics': {'x': {'aggregate': {'select': {'speed': 1}}, 'link': 1}}}],
    'datacenter': {'ref': {'vip': 1}, 'nam': 1, 'networks': {'admin': {'mask': 1}}}
  })";
  auto findings = unknown_fields(json(text));
  // The list is sorted by path, not by position in the text. The slash in 'a/b' appears as ~1, the
  // escape that JSON Pointer prescribes.
  EXPECT_EQ(join(findings, " ", [](const Finding& finding) { return finding.path; }),
            "/datacenter/nam /datacenter/networks/admin/mask /datacenter/ref/vip /nodes/1/a~1b "
            "/nodes/1/nics/x/aggregate/select/speed /nodes/1/nics/x/link /typo");

  // The reader passes over the same keys, and lists them in the order of the text.
  std::vector<std::string> skipped;
  ASSERT_TRUE(answers_from_text(replace_all(text, "'", "\""), skipped));
  // The same seven keys as above, but in dotted form, where the slash needs no escape.
  EXPECT_EQ(join(skipped, " "),
            "typo nodes[1].a/b nodes[1].nics.x.aggregate.select.speed nodes[1].nics.x.link "
            "datacenter.ref.vip datacenter.nam datacenter.networks.admin.mask");
}

TEST(Values, MacsHaveOneNormalForm) {
  // Colons or hyphens both work but may not be mixed. Single digits are padded to two, and a sign
  // before a digit is accepted, so "+a" becomes 0a, while a lone sign, a space, an empty group or
  // three digits are refused.
  const Case cases[] = {
      {"AA-BB-CC-DD-EE-0F", "aa:bb:cc:dd:ee:0f"},
      {"0:1:2:3:4:+a", "00:01:02:03:04:0a"},
      {"aa:bb-cc:dd:ee:ff", "-"},
      {"aaa:bb:cc:dd:ee:ff", "-"},
      {"aa:bb:cc:dd:ee:", "-"},
      {" a:bb:cc:dd:ee:ff", "-"},
      {"+:bb:cc:dd:ee:ff", "-"},
  };
  for (auto [given, expected] : cases)
    EXPECT_EQ(normalize_mac(given).value_or("-"), expected) << given;
}

TEST(Values, SubnetsTakeAPrefixAMaskOrNeither) {
  const Case cases[] = {
      {"10.0.0.5/24", "10.0.0.5/24"}, {"10.0.0.0/255.255.240.0", "10.0.0.0/20"},
      {"10.0.0.5", "10.0.0.5/32"},    {"10.0.0.0/255.0.255.0", "-"},
      {"10.0.0.0/33", "-"},           {"fd00::/8", "-"},
  };
  for (auto [given, expected] : cases)
    EXPECT_EQ(text_or(parse_subnet(given), "-"), expected) << given;
}

TEST(Values, HostNamesFollowTheirLimits) {
  // Three labels of 63 characters with their dots make 192, and 61 more reach 253, the longest
  // name allowed.
  std::string longest = repeat(std::string(63, 'a') + ".", 3) + std::string(61, 'a');
  for (const char* name : {"node-1.A", "10.0.0.1", longest.c_str()}) {
    EXPECT_TRUE(is_valid_hostname(name)) << name;
  }
  // The last two entries each break one limit alone: a label of 64 characters in a short name, and
  // a name of 254 characters whose last label has only 62.
  const std::string invalid[] = {
      "", "-a", "a-", "a..b", "a.", "a_b", std::string(64, 'a'), longest + "a"};
  for (const auto& name : invalid) EXPECT_FALSE(is_valid_hostname(name)) << name;
}

TEST(DelegationEvidence, StartsFromThePlanAndClaimsNothing) {
  auto evidence = DelegationPreflightEvidence::expected_from_plan(*example_plan("multi-node").dns);
  // Compares the whole written value, so a field added to the output fails this test until it is
  // listed here. `passed` starts as false, since a plan states only what is expected and nothing
  // has been looked up yet.
  EXPECT_EQ(record::to_value(evidence), json(R"({
    'domain': 'east-1.example.com', 'parent_zone': 'example.com', 'passed': false,
    'expected': [{'label': 'ns0', 'fqdn': 'ns0.east-1.example.com', 'address': '203.0.113.4'},
                 {'label': 'ns1', 'fqdn': 'ns1.east-1.example.com', 'address': '203.0.113.5'}]})"));
}

}  // namespace
}  // namespace corvel::config::test
