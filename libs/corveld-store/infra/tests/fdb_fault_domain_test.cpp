/*
 * Checks how fault-domain evidence survives being read from JSON and written back. Each case goes
 * through one round trip, so a single string shows reordered members, values folded to unknown, or
 * a refusal.
 */
#include "corveld-store/infra/fdb_fault_domain.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"

namespace corvel::store {
namespace {

std::string rewritten(std::string_view json) {
  auto evidence = record::from_json<FdbFaultDomainHaEvidence>(json);
  return evidence ? record::to_json(*evidence) : "refused";
}

// The reason is pasted in as raw JSON, so a case can pass an object or a bare string.
std::string unverified(std::string_view reason) {
  return fmt::format(R"({{"state":"unverified","reason":{},"coordinators_observed":3,)"
                     R"("coordinators_mapped":2,"distinct_domains":1}})",
                     reason);
}

TEST(FdbFaultDomain, TheReasonIsAnObjectOfItsOwnWithItsTagFirst) {
  EXPECT_EQ(rewritten(unverified(R"({"address":"a:1","reason":"duplicate_process_address"})")),
            unverified(R"({"reason":"duplicate_process_address","address":"a:1"})"));
  EXPECT_EQ(rewritten(unverified(R"({"reason":"duplicate_host_cn"})")), "refused");
  EXPECT_EQ(rewritten(unverified(R"("fdb_unavailable")")), "refused");
}

TEST(FdbFaultDomain, NewerVerdictsAndReasonsReadAsUnknown) {
  // An unknown state drops its other members, here distinct_domains.
  EXPECT_EQ(rewritten(R"({"state":"degraded","distinct_domains":2})"), R"({"state":"unknown"})");
  EXPECT_EQ(rewritten(unverified(R"({"reason":"degraded","address":"a:1"})")),
            unverified(R"({"reason":"unknown"})"));
}

}  // namespace
}  // namespace corvel::store
