#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/mem/billing/tests/billing_fixture.hpp"
#include "corveld-store/mem/state/ledger.hpp"

namespace corvel::store::mem {
namespace {

using namespace std::chrono_literals;

class BillingResolutions : public BillingTest {
 protected:
  const Uuid silo = id(1);
};

TEST_F(BillingResolutions, TheRevisionIsTheStampThenTheThreeHoursTokens) {
  EXPECT_EQ(revision(hour(4)), std::string(64, '\0'));
  const std::string token(16, 't');
  store.seed([&](Inner& inner) {
    inner.ledger->billing_revisions[hour(5)] = token;
    inner.ledger->billing_revisions[hour(5) + 1s] = "never read";
    inner.ledger->billing_revisions[hour(9)] = "";
  });
  const std::string zeros(16, '\0');
  EXPECT_EQ(revision(hour(4)), zeros + zeros + zeros + token);
  EXPECT_EQ(revision(hour(5)), zeros + zeros + token + zeros);
  EXPECT_EQ(revision(hour(6)), zeros + token + zeros + zeros);
  EXPECT_EQ(revision(hour(7)), std::string(64, '\0'));
  EXPECT_EQ(revision(hour(9)).size(), 48u);

  // A change of the billing configuration moves the first 16 bytes of every hour's revision.
  const std::string before = revision(hour(5));
  ASSERT_TRUE(billing().put_billing_export_config({.silo_id = silo}));
  const std::string after = revision(hour(5));
  EXPECT_NE(after.substr(0, 16), before.substr(0, 16));
  EXPECT_EQ(after.substr(16), before.substr(16));
}

TEST_F(BillingResolutions, HoldsKeepTheirFirstObservationAndStopAtAPin) {
  const BillingUsageHold fleet{.silo_id = silo, .period_start = hour(3), .reasons = {"a"}};
  ASSERT_TRUE(billing().put_billing_usage_hold({.silo_id = silo,
                                                .tenant_id = id(2),
                                                .period_start = hour(3),
                                                .first_observed_at = hour(4)}));
  ASSERT_TRUE(billing().put_billing_usage_hold(
      {.silo_id = silo, .period_start = hour(3), .first_observed_at = hour(4)}));
  BillingUsageHold refresh = fleet;
  refresh.first_observed_at = hour(6);
  refresh.last_observed_at = hour(6);
  ASSERT_TRUE(billing().put_billing_usage_hold(refresh));
  auto holds = billing().list_billing_usage_holds(silo).value();
  ASSERT_EQ(holds.size(), 2u);
  EXPECT_EQ(holds[0].tenant_id, std::nullopt);  // the fleet-wide hold first
  EXPECT_EQ(holds[0].first_observed_at, hour(4));
  EXPECT_EQ(holds[0].last_observed_at, hour(6));
  EXPECT_EQ(holds[0].reasons, std::vector<std::string>{"a"});

  ASSERT_TRUE(billing().clear_billing_usage_hold(silo, std::nullopt, hour(3)));
  ASSERT_TRUE(billing().clear_billing_usage_hold(silo, std::nullopt, hour(3)));
  holds = billing().list_billing_usage_holds(silo).value();
  ASSERT_EQ(holds.size(), 1u);
  EXPECT_EQ(holds[0].tenant_id, id(2));

  ASSERT_TRUE(billing().pin_billing_resolution(resolution_of(id(10), silo, hour(8)), {},
                                               revision(hour(8)), std::nullopt));
  EXPECT_UNCHANGED(store, ASSERT_TRUE(billing().put_billing_usage_hold(
                              {.silo_id = silo, .tenant_id = id(2), .period_start = hour(8)})));
}

// Completion needs every planned tenant finalized exactly as planned; it then drops the hour's
// holds, and only those.
TEST_F(BillingResolutions, CompletionDropsTheHoursHolds) {
  const Uuid tenant = id(2);
  const BillingHoldResolution pinned = resolution_of(id(10), silo, hour(3));
  const FinalizedBillingUsage planned = decided(usage_of(silo, tenant, hour(3)), pinned.id);
  for (int h : {3, 4}) {
    ASSERT_TRUE(billing().put_billing_usage_hold({.silo_id = silo, .period_start = hour(h)}));
    ASSERT_TRUE(billing().put_billing_usage_hold(
        {.silo_id = silo, .tenant_id = tenant, .period_start = hour(h)}));
  }
  ASSERT_TRUE(billing().pin_billing_resolution(pinned, {.tenants = {{planned, {}}}},
                                               revision(hour(3)), std::nullopt));
  ASSERT_TRUE(billing().finalize_billing_usage(planned, {}));
  BillingHoldResolution impostor = pinned;
  impostor.id = id(11);
  store.seed([&](Inner& inner) {
    ASSERT_TRUE(inner.ledger->billing_resolution_plan.put(impostor.id, {}));
  });
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(billing().complete_billing_resolution(impostor)),
                                    "conflict: resolution identity changed"));

  ASSERT_TRUE(billing().complete_billing_resolution(pinned));
  ASSERT_TRUE(billing().complete_billing_resolution(pinned));
  EXPECT_EQ(billing().get_billing_resolution(silo, hour(3)).value()->state,
            BillingHoldResolutionState::Complete);
  const auto holds = billing().list_billing_usage_holds(silo).value();
  ASSERT_EQ(holds.size(), 2u);
  EXPECT_EQ(holds[0].period_start, hour(4));
  EXPECT_EQ(holds[1].period_start, hour(4));
  EXPECT_EQ(billing().get_billing_resolution_plan(pinned).value().tenants.size(), 1u);
}

TEST_F(BillingResolutions, ListingsByHourAndBySourceHour) {
  // Hours 1 and 3 resolving, hour 2 complete; another silo's hour 2 sorts among them.
  for (int h : {1, 2, 3}) {
    ASSERT_TRUE(billing().pin_billing_resolution(resolution_of(id(10 + h), silo, hour(h)), {},
                                                 revision(hour(h)), std::nullopt));
  }
  ASSERT_TRUE(billing().pin_billing_resolution(resolution_of(id(20), id(9), hour(2)), {},
                                               revision(hour(2)), std::nullopt));
  ASSERT_TRUE(billing().complete_billing_resolution(resolution_of(id(12), silo, hour(2))));
  const auto hours_of = [&](std::optional<Time> after, uint64_t limit, bool resolving_only) {
    std::vector<Time> hours;
    for (const auto& r :
         billing().list_billing_resolutions(silo, after, limit, resolving_only).value()) {
      hours.push_back(r.period_start);
    }
    return hours;
  };
  EXPECT_EQ(hours_of(std::nullopt, 10, false), (std::vector{hour(1), hour(2), hour(3)}));
  EXPECT_EQ(hours_of(hour(1), 10, false), (std::vector{hour(2), hour(3)}));
  EXPECT_EQ(hours_of(hour(1), 1, true), std::vector{hour(3)});
  EXPECT_EQ(hours_of(std::nullopt, 0, false), std::vector<Time>{});

  // Hour 2 lists the resolutions of hours 1, 2 (both silos) and 3, by resolution id.
  const auto sources = [&](std::optional<Uuid> after, uint64_t limit) {
    std::vector<Uuid> ids;
    for (const auto& r :
         billing().list_billing_resolutions_for_source_hour(hour(2), after, limit).value()) {
      ids.push_back(r.resolution_id);
    }
    return ids;
  };
  EXPECT_EQ(sources(std::nullopt, 10), (std::vector{id(11), id(12), id(13), id(20)}));
  EXPECT_EQ(sources(id(12), 10), (std::vector{id(13), id(20)}));
  EXPECT_EQ(sources(std::nullopt, 0), std::vector{id(11)});
  EXPECT_TRUE(billing()
                  .list_billing_resolutions_for_source_hour(hour(2) + 1ns, std::nullopt, 10)
                  .value()
                  .empty());
  EXPECT_EQ(billing().sweep_billing_resolution_staging(hour(9), 5).value(), 0u);
  EXPECT_TRUE(billing().backfill_billing_resolution_index(5).value());
}

TEST_F(BillingResolutions, EvidenceIsNotedOnceForEachNewDigest) {
  ASSERT_TRUE(billing().pin_billing_resolution(resolution_of(id(10), silo, hour(3)), {},
                                               revision(hour(3)), std::nullopt));
  EXPECT_FALSE(billing().note_billing_resolution_evidence(silo, hour(4), "new").value());
  EXPECT_TRUE(billing().note_billing_resolution_evidence(silo, hour(3), "new").value());
  EXPECT_FALSE(billing().note_billing_resolution_evidence(silo, hour(3), "new").value());
  EXPECT_FALSE(billing().note_billing_resolution_evidence(silo, hour(3), "first").value());
  EXPECT_EQ(billing().get_billing_resolution(silo, hour(3)).value()->latest_evidence_digest, "new");
}

TEST_F(BillingResolutions, PlanPages) {
  BillingResolutionPlan plan;
  for (int n = 0; n < 3; ++n) plan.tenants.push_back({usage_of(silo, id(n), hour(3)), {}});
  for (int n = 0; n < 600; ++n) plan.holds.push_back({.silo_id = silo, .period_start = hour(n)});
  const BillingHoldResolution pinned = resolution_of(id(10), silo, hour(3));
  ASSERT_TRUE(billing().pin_billing_resolution(pinned, plan, revision(hour(3)), std::nullopt));

  const auto tenants =
      billing()
          .get_billing_resolution_plan_page(pinned, BillingResolutionPlanComponent::Tenants, 1, 1)
          .value();
  ASSERT_EQ(tenants.tenants.size(), 1u);
  EXPECT_EQ(tenants.tenants[0].usage.tenant_id, id(1));
  EXPECT_EQ(tenants.next_offset, 2u);
  EXPECT_TRUE(tenants.holds.empty());

  struct Case {
    BillingResolutionPlanComponent component;
    uint32_t offset;
    uint64_t limit;
    size_t rows;
    std::optional<uint32_t> next;
  };
  using enum BillingResolutionPlanComponent;
  for (const Case& c : std::vector<Case>{{Tenants, 0, 0, 1, 1},
                                         {Tenants, 1, 2, 2, std::nullopt},
                                         {Tenants, 3, 5, 0, std::nullopt},
                                         {Tenants, 4'000'000'000u, 500, 0, std::nullopt},
                                         {Holds, 0, 10'000, 500, 500},
                                         {Holds, 500, 10'000, 100, std::nullopt},
                                         {Evidence, 0, 5, 0, std::nullopt}}) {
    const auto page =
        billing().get_billing_resolution_plan_page(pinned, c.component, c.offset, c.limit).value();
    SCOPED_TRACE(fmt::format("offset {} limit {}", c.offset, c.limit));
    EXPECT_EQ(page.tenants.size() + page.holds.size() + page.evidence_files.size(), c.rows);
    EXPECT_EQ(page.next_offset, c.next);
  }
}

TEST_F(BillingResolutions, LateEvidenceMovesByCompareAndSet) {
  for (int file : {3, 1, 2}) {
    ASSERT_EQ(metering()
                  .ingest_metering_summary(id(50), summary_of(id(file), hour(1)), hour(2), {})
                  .value()
                  .kind,
              MeteringIngestOutcome::Kind::Accepted);
  }
  const auto files_after = [&](std::optional<EvidenceFileKey> after, uint64_t limit) {
    std::vector<Uuid> files;
    for (const auto& item : billing().list_billing_late_evidence_work(after, limit).value()) {
      files.push_back(item.file_id);
    }
    return files;
  };
  EXPECT_EQ(files_after(std::nullopt, 10), (std::vector{id(1), id(2), id(3)}));
  EXPECT_EQ(files_after(EvidenceFileKey{id(50), id(1)}, 10), (std::vector{id(2), id(3)}));
  EXPECT_EQ(files_after(EvidenceFileKey{id(50), id(0)}, 0), std::vector{id(1)});
  const auto first = billing().list_billing_late_evidence_work(std::nullopt, 1).value()[0];
  EXPECT_EQ(first,
            (BillingLateEvidenceWork{.summary_sha256 = summary_of(id(1), hour(1)).summary_sha256,
                                     .cn_uuid = id(50),
                                     .file_id = id(1),
                                     .period_start = hour(1),
                                     .received_at = hour(2)}));

  EXPECT_TRUE(
      billing().advance_billing_late_evidence_work(id(50), id(1), std::nullopt, id(70)).value());
  EXPECT_UNCHANGED(store, EXPECT_FALSE(billing()
                                           .advance_billing_late_evidence_work(id(50), id(1),
                                                                               std::nullopt, id(70))
                                           .value()));
  EXPECT_FALSE(billing().advance_billing_late_evidence_work(id(50), id(1), id(71), id(72)).value());
  EXPECT_TRUE(
      billing().advance_billing_late_evidence_work(id(50), id(1), id(70), std::nullopt).value());
  EXPECT_FALSE(
      billing().advance_billing_late_evidence_work(id(50), id(1), id(70), std::nullopt).value());
  EXPECT_EQ(files_after(std::nullopt, 10), (std::vector{id(2), id(3)}));
}

TEST_F(BillingResolutions, TheFinalizationCursorOnlyMovesForward) {
  ASSERT_TRUE(billing().put_billing_export_config(
      {.silo_id = silo, .finalization_cursor = hour(5), .updated_at = hour(1)}));
  const std::string stamp = revision(hour(0)).substr(0, 16);
  for (int h : {4, 5}) ASSERT_TRUE(billing().advance_billing_finalization_cursor(silo, hour(h)));
  EXPECT_EQ(billing().get_billing_export_config(silo).value()->finalization_cursor, hour(5));
  ASSERT_TRUE(billing().advance_billing_finalization_cursor(silo, hour(6)));
  const BillingExportConfig config = billing().get_billing_export_config(silo).value().value();
  EXPECT_EQ(config.finalization_cursor, hour(6));
  EXPECT_EQ(config.updated_at, hour(1));
  EXPECT_EQ(revision(hour(0)).substr(0, 16), stamp);
}

}  // namespace
}  // namespace corvel::store::mem
