/*
 * Checks the one-line text that format_fdb_fault_domain_ha_evidence makes of evidence decoded from
 * JSON.
 */
#include "corveladm/fdb/report.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"

namespace corveladm::commands {
namespace {

using Evidence = corvel::store::FdbFaultDomainHaEvidence;

// A state the decoder does not know, such as "quantum", is no decoding error: it reads as
// unverified with an unknown reason, and its distinct_domains of 1 is left out.
TEST(FdbReport, EvidenceText) {
  const struct {
    std::string json, text;
  } cases[] = {
      {R"({"state":"certified","coordinators":[],"distinct_domains":0})",
       "certified (0 coordinators, 0 domains)"},
      {R"({"state":"unverified","reason":{"reason":"from_a_newer_corveld"},)"
       R"("coordinators_observed":3,"coordinators_mapped":1,"distinct_domains":1})",
       "unverified (reason=unknown, observed=3, mapped=1, domains=1)"},
      {R"({"state":"quantum","distinct_domains":1})", "unverified (reason=unknown)"},
  };
  for (const auto& [json, text] : cases)
    EXPECT_EQ(format_fdb_fault_domain_ha_evidence(record::from_json<Evidence>(json).value()), text)
        << json;
  // Missing evidence has its own word, distinct from unverified.
  EXPECT_EQ(format_fdb_fault_domain_ha_evidence(std::nullopt), "unavailable");
}

}  // namespace
}  // namespace corveladm::commands
