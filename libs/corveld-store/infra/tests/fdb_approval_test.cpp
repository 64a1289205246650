#include "corveld-store/infra/fdb_approval.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/infra/cluster_intent.hpp"

namespace corvel::store {
namespace {

const Time T0 = Time::from_unix(1'800'000'000);
const Uuid CONSUMER = Uuid::parse("0f7d3e2a-9a43-4b8e-8a55-3b7f0a6c2d19").take();

FdbTopologyApproval approval() {
  return {.operation = FdbTopologyOperation::Grow,
          .plan_hash = "abc",
          .method = FdbApprovalMethod::Console,
          .created_at = T0,
          .expires_at = T0 + std::chrono::seconds(600)};
}

TEST(FdbApproval, ConsumedOnceForItsOperationAndPlanBeforeExpiry) {
  struct Case {
    FdbTopologyOperation operation;
    std::string_view plan;
    Time at;
    bool consumed;
  };
  const Case cases[] = {
      {FdbTopologyOperation::Grow, "abc", T0, true},
      {FdbTopologyOperation::Grow, "abc", T0 + std::chrono::seconds(600), false},
      {FdbTopologyOperation::Decommission, "abc", T0, false},
      {FdbTopologyOperation::Grow, "abd", T0, false},
  };
  for (const auto& c : cases) {
    auto record = approval();
    auto before = record;
    auto result = consume_approval(record, c.operation, c.plan, CONSUMER, c.at);
    EXPECT_EQ(bool(result), c.consumed) << c.plan;
    if (c.consumed) {
      EXPECT_EQ(record.consumed_at, c.at);
      EXPECT_EQ(record.consumed_by, CONSUMER);
      EXPECT_FALSE(record.is_alive(c.at));
      EXPECT_FALSE(consume_approval(record, c.operation, c.plan, CONSUMER, c.at));
    } else {
      EXPECT_EQ(record, before);
      EXPECT_NE(result.error().find<StoreError>(), nullptr);
    }
  }
}

TEST(FdbApproval, StandingWindowMintsWithinItsBudgetAndTime) {
  FdbStandingApproval window{.id = CONSUMER,
                             .operation = FdbTopologyOperation::Grow,
                             .opened_by = "ops@corvel",
                             .opened_at = T0,
                             .expires_at = T0 + std::chrono::seconds(3600),
                             .remaining_count = 1};
  auto minted = mint_from_standing(window, FdbTopologyOperation::Grow, "abc", Uuid::random(), T0,
                                   T0 + std::chrono::seconds(60));
  ASSERT_TRUE(minted) << minted.error().message();
  EXPECT_EQ(minted->method, FdbApprovalMethod::Standing);
  EXPECT_EQ(minted->standing_authority, window.id);
  EXPECT_EQ(minted->approved_by, "ops@corvel");
  EXPECT_EQ(window.remaining_count, 0u);

  auto spent = window;
  EXPECT_FALSE(
      mint_from_standing(window, FdbTopologyOperation::Grow, "abc", Uuid::random(), T0, T0));
  EXPECT_EQ(window, spent);

  window.remaining_count.reset();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(
        mint_from_standing(window, FdbTopologyOperation::Grow, "abc", Uuid::random(), T0, T0));
  }
  EXPECT_FALSE(mint_from_standing(window, FdbTopologyOperation::Grow, "abc", Uuid::random(),
                                  window.expires_at, T0));
  EXPECT_FALSE(
      mint_from_standing(window, FdbTopologyOperation::DorvaGrow, "abc", Uuid::random(), T0, T0));
}

TEST(FdbApproval, WireAndCommandLineNames) {
  EXPECT_EQ(record::from_json<FdbTopologyOperation>(R"("dorva_grow")").take(),
            record::from_cli_name<FdbTopologyOperation>("dorva-grow").value());
  EXPECT_EQ(record::cli_names<FdbTopologyOperation>(),
            (std::vector<std::string>{"grow", "decommission", "dorva-grow", "unknown"}));
  EXPECT_EQ(record::cli_names<FaultTolerance>(),
            (std::vector<std::string>{"none", "one-node", "two-node", "unknown"}));
  EXPECT_EQ(record::from_json<FaultTolerance>(R"("three-node")").take(), FaultTolerance::Unknown);
  EXPECT_EQ(record::from_json<FdbApprovalMethod>(R"("pager")").take(), FdbApprovalMethod::Unknown);

  FdbUpdateCandidate candidate{.data_format_min_read = 3};
  EXPECT_TRUE(candidate.check_member(CONSUMER, 3));
  EXPECT_FALSE(candidate.check_member(CONSUMER, 2));
}

TEST(ClusterIntent, AbsentProjectionDiffersFromAnEmptyOne) {
  constexpr std::string_view revision =
      R"({"revision":1,"canonical_answers":{"a":[1]},"answers_hash":"h","answers_fingerprint":)"
      R"("w","plan_hash":"p","facts_hash":"f","founder_server_uuid":)"
      R"("0f7d3e2a-9a43-4b8e-8a55-3b7f0a6c2d19","imported_at":"2026-01-01T00:00:00Z"})";
  auto intent = record::from_json<ClusterIntent>(revision).take();
  EXPECT_FALSE(intent.approved_plan || intent.facts_snapshot || intent.projected_cn_fault_domains);
  auto written = record::to_json(intent);
  EXPECT_EQ(written.find("approved_plan"), std::string::npos);
  EXPECT_EQ(written.find("projected_cn_fault_domains"), std::string::npos);

  intent.projected_cn_fault_domains.emplace();
  EXPECT_NE(record::to_json(intent).find(R"("projected_cn_fault_domains":[])"), std::string::npos);
}

}  // namespace
}  // namespace corvel::store
