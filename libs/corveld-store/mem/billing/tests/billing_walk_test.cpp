#include <set>
#include <string>

#include <gtest/gtest.h>

#include "corvel-base/process.hpp"
#include "corvel-base/text.hpp"
#include "corveld-store/mem/billing/tests/billing_fixture.hpp"

namespace corvel::store::mem {
namespace {

using namespace std::chrono_literals;

class BillingWalk : public BillingTest {};

// A summary's ingest moves the revision of its hour and of both neighbours, so a plan previewed
// before it is refused; the first pin on the new revision wins and stands.
TEST_F(BillingWalk, AnIngestMakesAPreviewStaleAndTheFirstPinStands) {
  const Uuid silo = id(1);
  std::vector<std::string> before;
  for (int h = 8; h <= 12; ++h) before.push_back(revision(hour(h)));

  const auto outcome =
      metering().ingest_metering_summary(id(2), summary_of(id(3), hour(10)), hour(11), {});
  ASSERT_EQ(outcome.value().kind, MeteringIngestOutcome::Kind::Accepted);
  for (int h = 8; h <= 12; ++h) {
    const bool beside = h >= 9 && h <= 11;
    EXPECT_EQ(revision(hour(h)) != before[h - 8], beside) << "hour " << h;
  }

  const BillingHoldResolution first = resolution_of(id(10), silo, hour(10));
  const AuditOutboxEntry audit{.id = id(20), .payload = {}};
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(store_text(billing().pin_billing_resolution(first, {}, before[2], audit)),
                       "conflict: billing inputs changed; preview again"));
  EXPECT_EQ(audit_entries(), 0u);

  EXPECT_EQ(billing().pin_billing_resolution(first, {}, revision(hour(10)), audit).value(), first);
  EXPECT_EQ(audit_entries(), 1u);
  BillingHoldResolution second = resolution_of(id(11), silo, hour(10));
  second.evidence_digest = "second";
  EXPECT_UNCHANGED(store, EXPECT_EQ(billing()
                                        .pin_billing_resolution(second, {}, "stale",
                                                                AuditOutboxEntry{.id = id(21)})
                                        .value(),
                                    first));
  EXPECT_EQ(billing().get_billing_resolution(silo, hour(10)).value(), first);

  // Filed under its own hour and the hours either side, and nowhere else.
  for (int h = 8; h <= 12; ++h) {
    const auto references =
        billing().list_billing_resolutions_for_source_hour(hour(h), std::nullopt, 10).value();
    const bool beside = h >= 9 && h <= 11;
    ASSERT_EQ(references.size(), beside ? 1u : 0u) << "hour " << h;
    if (beside) {
      EXPECT_EQ(references[0], (BillingResolutionReference{hour(10), first.id, silo}));
    }
  }
}

// A repeated finalization changes nothing; another total is refused and changes nothing either.
TEST_F(BillingWalk, AFinalizedHourIsImmutable) {
  const FinalizedBillingUsage usage = usage_of(id(1), id(2), hour(5));
  const std::vector events{event_of(id(1), id(2), hour(5), "e-1"),
                           event_of(id(1), id(2), hour(5), "e-2")};
  const std::string open = revision(hour(5));
  ASSERT_TRUE(billing().finalize_billing_usage(usage, events));
  EXPECT_NE(revision(hour(5)), open);

  FinalizedBillingUsage later = usage;
  later.finalized_at = later.finalized_at + 1h;
  EXPECT_UNCHANGED(store, ASSERT_TRUE(billing().finalize_billing_usage(later, events)));
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(billing().finalize_billing_usage(
                                        usage_of(id(1), id(2), hour(5), "2.0"), events)),
                                    "conflict: finalized billing usage is immutable"));
  EXPECT_EQ(billing().get_finalized_billing_usage(id(1), id(2), hour(5)).value(), usage);
}

// A lease that ran out is taken over with a new generation, which fences the first owner.
TEST_F(BillingWalk, ATakenOverLeaseFencesTheFirstOwner) {
  const Uuid silo = id(1), first = id(30), second = id(31);
  ASSERT_TRUE(billing().finalize_billing_usage(usage_of(silo, id(2), hour(5)),
                                               {event_of(silo, id(2), hour(5), "e-1")}));
  const auto claimed =
      billing().claim_billing_usage_events(silo, first, clock.now(), clock.now() + 1min, 10);
  ASSERT_EQ(claimed.value().size(), 1u);
  EXPECT_EQ(claimed.value()[0].state,
            (BillingUsageEventState::Leased{first, 1, clock.now() + 1min}));

  EXPECT_TRUE(billing()
                  .claim_billing_usage_events(silo, second, clock.now(), clock.now() + 1min, 10)
                  .value()
                  .empty());
  clock.sleep(1min);
  const auto taken =
      billing().claim_billing_usage_events(silo, second, clock.now(), clock.now() + 1min, 10);
  ASSERT_EQ(taken.value().size(), 1u);
  EXPECT_EQ(taken.value()[0].attempt_count, 2u);
  EXPECT_EQ(taken.value()[0].state,
            (BillingUsageEventState::Leased{second, 2, clock.now() + 1min}));

  EXPECT_UNCHANGED(store, EXPECT_FALSE(billing()
                                           .finish_billing_usage_event(
                                               silo, "e-1", first, 1,
                                               BillingDeliveryResult::Delivered{}, clock.now())
                                           .value()));
  EXPECT_TRUE(billing()
                  .finish_billing_usage_event(silo, "e-1", second, 2,
                                              BillingDeliveryResult::Delivered{}, clock.now())
                  .value());
  const BillingExportStatus status = billing().billing_export_status(silo).value();
  EXPECT_EQ(status.delivered, 1u);
  EXPECT_EQ(status.latest_acknowledgement, clock.now());
}

TEST(BillingOperations, AreListedUnderTheirInterfaces) {
  const auto run = run_process({.argv = {"/usr/bin/python3", STORE_OPS}, .timeout = 60s});
  ASSERT_TRUE(run && run->status.success()) << (run ? run->err : run.error().message());
  std::set<std::string, std::less<>> listed;
  for (const auto& line : split(run->out, "\n")) listed.emplace(line);
  for (const char* operation : {
           "BillingStore::put_billing_usage_hold",
           "BillingStore::clear_billing_usage_hold",
           "BillingStore::list_billing_usage_holds",
           "BillingStore::billing_input_revision",
           "BillingStore::pin_billing_resolution",
           "BillingStore::get_billing_resolution",
           "BillingStore::list_billing_resolutions",
           "BillingStore::complete_billing_resolution",
           "BillingStore::note_billing_resolution_evidence",
           "BillingStore::list_billing_resolutions_for_source_hour",
           "BillingStore::sweep_billing_resolution_staging",
           "BillingStore::backfill_billing_resolution_index",
           "BillingStore::get_billing_resolution_plan",
           "BillingStore::get_billing_resolution_plan_page",
           "BillingStore::list_billing_late_evidence_work",
           "BillingStore::advance_billing_late_evidence_work",
           "BillingStore::advance_billing_finalization_cursor",
           "BillingStore::finalize_billing_usage",
           "BillingStore::billing_export_status",
           "BillingStore::get_finalized_billing_usage",
           "BillingStore::get_finalized_disk_usage",
           "BillingStore::get_disk_metering_cutover",
           "BillingStore::claim_billing_usage_events",
           "BillingStore::finish_billing_usage_event",
           "BillingStore::retry_billing_usage_event",
           "BillingStore::list_billing_usage_event_exceptions",
           "BillingStore::get_billing_exemption",
           "BillingStore::put_billing_exemption",
           "BillingStore::list_billing_exemptions",
           "BillingStore::delete_billing_exemption",
           "BillingStore::get_billing_connection",
           "BillingStore::patch_billing_connection",
           "BillingStore::resolve_billing_connection",
           "BillingStore::set_billing_connection_enabled",
           "BillingStore::record_billing_connection_test",
           "BillingStore::reset_billing_provider_state",
           "BillingStore::get_billing_catalog_state",
           "BillingStore::put_billing_catalog_state",
           "BillingStore::get_billing_export_config",
           "BillingStore::put_billing_export_config",
           "BillingStore::set_billing_incomplete_policy",
           "MeteringStore::ingest_metering_summary",
           "MeteringStore::get_metering_receipt",
           "MeteringStore::list_metering_agent_health",
           "MeteringStore::list_metering_expectations",
           "MeteringStore::list_metering_runs_for_file",
           "MeteringStore::list_metering_errors_for_file",
           "MeteringStore::list_metering_runs_for_range",
           "MeteringStore::list_metering_runs_for_instance",
           "MeteringStore::list_metering_receipts_for_period",
           "MeteringStore::list_filesystem_ledgers",
           "MeteringStore::prune_filesystem_ledgers",
           "MeteringStore::put_filesystem_usage_hour",
           "MeteringStore::list_filesystem_usage_hours",
           "MeteringStore::finalize_filesystem_billing",
           "MeteringStore::get_finalized_filesystem_usage",
           "MeteringStore::get_filesystem_billing_cursor",
           "MeteringStore::set_filesystem_billing_cursor",
           "MeteringStore::put_storage_usage_hour",
           "MeteringStore::list_storage_usage_hours",
           "MeteringStore::delete_storage_usage_hour",
           "MeteringStore::get_storage_rollup_watermark",
           "MeteringStore::set_storage_rollup_watermark",
           "MeteringStore::put_storage_usage_observation",
           "MeteringStore::list_storage_usage_observations",
           "MeteringStore::delete_storage_usage_observations_before",
           "MeteringStore::get_filesystem_rollup_watermark",
           "MeteringStore::set_filesystem_rollup_watermark",
           "MeteringStore::put_filesystem_usage_observation",
           "MeteringStore::list_filesystem_usage_observations",
           "MeteringStore::delete_filesystem_usage_observations_before",
       }) {
    EXPECT_TRUE(listed.contains(operation)) << operation;
  }
}

}  // namespace
}  // namespace corvel::store::mem
