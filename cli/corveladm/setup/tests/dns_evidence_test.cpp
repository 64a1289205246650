#include "corveladm/setup/dns_evidence.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"

namespace corveladm::setup {
namespace {

TEST(DnsEvidence, IsWrittenPrettyLeavingOutWhatIsAbsent) {
  const auto folder = TempDir::create().value();
  const Path path = folder.path() / "var" / "log" / "corveladm-dns-qualification.json";
  const DnsQualificationEvidence evidence{
      .delegation = {.domain = "dc.example.com",
                     .expected = {{"ns1", "ns1.dc.example.com", "203.0.113.10"}}},
      .serving = {{.server = "a", .passed = true, .detail = "SOA serial 7"}, {.server = "b"}}};
  ASSERT_TRUE(persist_evidence(path, evidence));
  EXPECT_EQ(corvel::read_file(path).value(), R"({
  "delegation": {
    "domain": "dc.example.com",
    "expected": [
      {
        "label": "ns1",
        "fqdn": "ns1.dc.example.com",
        "address": "203.0.113.10"
      }
    ],
    "passed": false
  },
  "serving": [
    {
      "server": "a",
      "passed": true,
      "detail": "SOA serial 7"
    },
    {
      "server": "b",
      "passed": false
    }
  ]
})");
  EXPECT_EQ((EvidenceFile{path, false}.read()), evidence);
}

TEST(DnsEvidence, ReadsItsShortFormsAndRefusesWhatIsNoRecord) {
  using corvel::record::from_json;
  const auto only_delegation =
      from_json<DnsQualificationEvidence>(R"({"delegation":{"domain":"d","passed":true},"x":1})");
  ASSERT_TRUE(only_delegation) << only_delegation.error().joined();
  EXPECT_TRUE(only_delegation->serving.empty());
  const auto arrays = from_json<DnsQualificationEvidence>(R"([{"domain":"d"},[["s",true]]])");
  ASSERT_TRUE(arrays) << arrays.error().joined();
  EXPECT_EQ(arrays->serving, (std::vector<ServingCheck>{{.server = "s", .passed = true}}));

  for (const auto& [text, said] :
       {std::pair{R"({"serving":[]})", "missing field `delegation`"},
        std::pair{R"({"delegation":{"domain":"d"},"serving":[{"server":"s"}]})",
                  "missing field `passed`"},
        std::pair{R"({"delegation":{"domain":"d"},"delegation":{"domain":"d"}})",
                  "duplicate field `delegation`"}}) {
    const auto read = from_json<DnsQualificationEvidence>(text);
    ASSERT_FALSE(read) << text;
    EXPECT_NE(read.error().joined().find(said), std::string::npos) << read.error().joined();
  }
}

}  // namespace
}  // namespace corveladm::setup
