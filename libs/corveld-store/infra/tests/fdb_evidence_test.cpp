#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corvel-record/value.hpp"
#include "corveld-store/infra/fdb_fault_domain.hpp"

namespace corvel::store {
namespace {

constexpr std::string_view Z = "0f7d3e2a-9a43-4b8e-8a55-3b7f0a6c2d19";

/// The evidence as written back, or the reader's message.
std::string reread(std::string_view json) {
  auto evidence = record::from_json<FdbFaultDomainHaEvidence>(json);
  return evidence ? record::to_json(*evidence) : evidence.error().message();
}

std::string unverified(std::string_view reason) {
  return fmt::format(
      R"({{"state":"unverified","reason":{},"coordinators_observed":3,"coordinators_mapped":2,)"
      R"("distinct_domains":1}})",
      reason);
}

struct Case {
  std::string input, result;
};

void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    auto result = reread(c.input);
    EXPECT_TRUE(result.starts_with(c.result)) << c.input << "\n  gave " << result;
  }
}

TEST(FdbEvidence, ObjectAndArrayForms) {
  const std::string certified = R"({"state":"certified","coordinators":[],"distinct_domains":0})";
  const std::string placement = fmt::format(R"(["{}","{}","rack-a"])", Z, Z);
  check({
      {certified, certified},
      {R"({"coordinators":[],"distinct_domains":0,"state":"certified"})", certified},
      {R"({"state":"certified","coordinators":[],"distinct_domains":0,"x":1})", certified},
      {R"({"state":"degraded","distinct_domains":2})", R"({"state":"unknown"})"},
      {R"({"state":"Certified","coordinators":[],"distinct_domains":0})", R"({"state":"unknown"})"},
      {R"({"state":"unknown","reason":{"reason":"x"},"distinct_domains":1})",
       R"({"state":"unknown"})"},
      {R"({"state":"certified"})", "missing field `coordinators`"},
      {R"({"state":"certified","coordinators":[]})", "missing field `distinct_domains`"},
      {R"({"state":"certified","state":"certified"})", "duplicate field `state`"},
      {R"({"coordinators":[]})", "missing field `state`"},
      {R"([])", "missing field `state`"},
      {fmt::format(R"(["certified",[{}],1])", placement),
       fmt::format(R"({{"state":"certified","coordinators":[{{"zone_id":"{}","host_cn_uuid":"{}",)"
                   R"("failure_domain":"rack-a"}}],"distinct_domains":1}})",
                   Z, Z)},
      {R"(["certified",[]])",
       "invalid length 1, expected struct variant FdbFaultDomainHaEvidence::Certified with 2 "
       "elements"},
      {R"(["unknown"])", R"({"state":"unknown"})"},
      {R"(["unknown",1])", "invalid length 1, expected 0 elements in sequence"},
      {R"({"state":7})", "invalid type: integer `7`, expected variant identifier"},
      {R"({"state":true})", "invalid type: boolean `true`, expected variant identifier"},
      {R"("certified")",
       "invalid type: string \"certified\", expected internally tagged enum "
       "FdbFaultDomainHaEvidence"},
  });
}

TEST(FdbEvidence, MembersAndPlacements) {
  auto certified = [](std::string_view placement) {
    return fmt::format(R"({{"state":"certified","coordinators":[{}],"distinct_domains":1}})",
                       placement);
  };
  check({
      {fmt::format(R"({{"state":"unverified","reason":{{"reason":"fdb_unavailable"}},)"
                   R"("coordinators_observed":-1,"coordinators_mapped":0,"distinct_domains":0}})"),
       "invalid value"},
      {fmt::format(R"({{"state":"unverified","reason":{{"reason":"fdb_unavailable"}},)"
                   R"("coordinators_observed":4294967296,"coordinators_mapped":0,)"
                   R"("distinct_domains":0}})"),
       "invalid value"},
      {fmt::format(R"({{"state":"unverified","reason":{{"reason":"fdb_unavailable"}},)"
                   R"("coordinators_observed":4294967295,"coordinators_mapped":0,)"
                   R"("distinct_domains":0}})"),
       R"({"state":"unverified")"},
      {certified(fmt::format(R"(["{}","{}"])", Z, Z)),
       "invalid length 2, expected struct FdbCoordinatorPlacement with 3 elements"},
      {certified("5"), "invalid type: integer `5`, expected struct FdbCoordinatorPlacement"},
      {certified(fmt::format(R"({{"zone_id":5,"host_cn_uuid":"{}","failure_domain":"a"}})", Z)),
       "invalid type: integer `5`, expected a formatted UUID string"},
      {certified(
           fmt::format(R"({{"zone_id":"{}","host_cn_uuid":"nope","failure_domain":"a"}})", Z)),
       "UUID parsing failed"},
      {certified(R"({"zone_id":"0F7D3E2A-9A43-4B8E-8A55-3B7F0A6C2D19","host_cn_uuid":)"
                 R"("0f7d3e2a-9a43-4b8e-8a55-3b7f0a6c2d19","failure_domain":""})"),
       certified(
           fmt::format(R"({{"zone_id":"{}","host_cn_uuid":"{}","failure_domain":""}})", Z, Z))},
  });
}

TEST(FdbEvidence, ReasonTagsPositionsAndUuidForms) {
  auto zone = [](std::string_view uuid) {
    return unverified(fmt::format(R"({{"zone_id":"{}","reason":"duplicate_locality"}})", uuid));
  };
  const auto duplicate_locality =
      unverified(fmt::format(R"({{"reason":"duplicate_locality","zone_id":"{}"}})", Z));
  const auto catch_all = unverified(R"({"reason":"unknown"})");
  check({
      {unverified(R"({"reason":"fdb_unavailable"})"),
       unverified(R"({"reason":"fdb_unavailable"})")},
      {zone(Z), duplicate_locality},
      {zone("0F7D3E2A-9A43-4B8E-8A55-3B7F0A6C2D19"), duplicate_locality},
      {zone("{0f7d3e2a-9a43-4b8e-8a55-3b7f0a6c2d19}"), duplicate_locality},
      {zone("0f7d3e2a9a434b8e8a553b7f0a6c2d19"), duplicate_locality},
      {zone("urn:uuid:0f7d3e2a-9a43-4b8e-8a55-3b7f0a6c2d19"), duplicate_locality},
      {zone("0f7d3e2a"), "UUID parsing failed"},
      {unverified(R"({"reason":"Fdb_unavailable"})"), catch_all},
      {unverified(R"({"reason":""})"), catch_all},
      {unverified(R"({"reason":"degraded","address":"a:1"})"), catch_all},
      {unverified(R"({"reason":3})"), unverified(R"({"reason":"fewer_than_three_configured"})")},
      {unverified(R"({"reason":7,"address":"a:1"})"),
       unverified(R"({"reason":"duplicate_coordinator_address","address":"a:1"})")},
      {unverified(R"({"reason":18})"), catch_all},
      {unverified(R"({"reason":4294967296})"), catch_all},
      {unverified(R"({"reason":-1})"), "invalid type"},
      {unverified(R"({"reason":1.5})"), "invalid type"},
      {unverified(R"({"reason":null})"), "invalid type"},
      {unverified(R"({})"), "missing field `reason`"},
      {unverified(R"({"address":"a:1"})"), "missing field `reason`"},
      {unverified(R"({"reason":"fdb_unavailable","reason":"fdb_unavailable"})"),
       "duplicate field `reason`"},
      {unverified(R"({"reason":"duplicate_coordinator_address"})"), "missing field `address`"},
      {unverified(R"({"reason":"duplicate_coordinator_address","address":"a","address":"b"})"),
       "duplicate field `address`"},
      {unverified(R"({"reason":"data_unhealthy","address":"a:1"})"),
       unverified(R"({"reason":"data_unhealthy"})")},
      {unverified(R"({"reason":"missing_host_cn","zone_id":5})"),
       "invalid type: integer `5`, expected a formatted UUID string"},
      {unverified(R"({"reason":"coordinator_process_missing","address":5})"),
       "invalid type: integer `5`, expected a string"},
      {unverified(R"({"reason":"coordinator_process_missing","address":""})"),
       unverified(R"({"reason":"coordinator_process_missing","address":""})")},
      {unverified(R"(["fdb_unavailable"])"), unverified(R"({"reason":"fdb_unavailable"})")},
      {unverified(R"(["fdb_unavailable",1])"), "invalid length 1, expected 0 elements in sequence"},
      {unverified(R"(["degraded",1])"), "invalid length 1, expected 0 elements in sequence"},
      {unverified(fmt::format(R"(["duplicate_locality","{}"])", Z)), duplicate_locality},
      {unverified(R"(["duplicate_locality"])"),
       "invalid length 0, expected struct variant FdbFaultDomainHaReason::DuplicateLocality with 1 "
       "element"},
      {unverified(fmt::format(R"(["duplicate_locality","{}",1])", Z)),
       "invalid length 2, expected 1 element in sequence"},
      {unverified(R"([])"), "missing field `reason`"},
      {unverified(R"("fdb_unavailable")"),
       "invalid type: string \"fdb_unavailable\", expected internally tagged enum "
       "FdbFaultDomainHaReason"},
  });
}

TEST(FdbEvidence, ValueFormOrdersMembersByKey) {
  auto evidence =
      record::from_json<FdbFaultDomainHaEvidence>(
          unverified(
              R"({"reason":"duplicate_host_cn","host_cn_uuid":"0f7d3e2a-9a43-4b8e-8a55-3b7f0a6c2d19"})"))
          .take();
  EXPECT_EQ(record::to_value(evidence).to_string(),
            fmt::format(R"({{"coordinators_mapped":2,"coordinators_observed":3,)"
                        R"("distinct_domains":1,"reason":{{"host_cn_uuid":"{}",)"
                        R"("reason":"duplicate_host_cn"}},"state":"unverified"}})",
                        Z));
  auto read_back = record::from_value<FdbFaultDomainHaEvidence>(record::to_value(evidence));
  ASSERT_TRUE(read_back) << read_back.error().message();
  EXPECT_EQ(*read_back, evidence);
}

}  // namespace
}  // namespace corvel::store
