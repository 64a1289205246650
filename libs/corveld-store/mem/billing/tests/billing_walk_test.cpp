#include <string>
#include <vector>

#include <gtest/gtest.h>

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
  EXPECT_EQ(unlisted("BillingStore", {"put_billing_usage_hold",
                                      "clear_billing_usage_hold",
                                      "list_billing_usage_holds",
                                      "billing_input_revision",
                                      "pin_billing_resolution",
                                      "get_billing_resolution",
                                      "list_billing_resolutions",
                                      "complete_billing_resolution",
                                      "note_billing_resolution_evidence",
                                      "list_billing_resolutions_for_source_hour",
                                      "sweep_billing_resolution_staging",
                                      "backfill_billing_resolution_index",
                                      "get_billing_resolution_plan",
                                      "get_billing_resolution_plan_page",
                                      "list_billing_late_evidence_work",
                                      "advance_billing_late_evidence_work",
                                      "advance_billing_finalization_cursor",
                                      "finalize_billing_usage",
                                      "billing_export_status",
                                      "get_finalized_billing_usage",
                                      "get_finalized_disk_usage",
                                      "get_disk_metering_cutover",
                                      "claim_billing_usage_events",
                                      "finish_billing_usage_event",
                                      "retry_billing_usage_event",
                                      "list_billing_usage_event_exceptions",
                                      "get_billing_exemption",
                                      "put_billing_exemption",
                                      "list_billing_exemptions",
                                      "delete_billing_exemption",
                                      "get_billing_connection",
                                      "patch_billing_connection",
                                      "resolve_billing_connection",
                                      "set_billing_connection_enabled",
                                      "record_billing_connection_test",
                                      "reset_billing_provider_state",
                                      "get_billing_catalog_state",
                                      "put_billing_catalog_state",
                                      "get_billing_export_config",
                                      "put_billing_export_config",
                                      "set_billing_incomplete_policy"}),
            std::vector<std::string>{});
  EXPECT_EQ(unlisted("MeteringStore", {"ingest_metering_summary",
                                       "get_metering_receipt",
                                       "list_metering_agent_health",
                                       "list_metering_expectations",
                                       "list_metering_runs_for_file",
                                       "list_metering_errors_for_file",
                                       "list_metering_runs_for_range",
                                       "list_metering_runs_for_instance",
                                       "list_metering_receipts_for_period",
                                       "list_filesystem_ledgers",
                                       "prune_filesystem_ledgers",
                                       "put_filesystem_usage_hour",
                                       "list_filesystem_usage_hours",
                                       "finalize_filesystem_billing",
                                       "get_finalized_filesystem_usage",
                                       "get_filesystem_billing_cursor",
                                       "set_filesystem_billing_cursor",
                                       "put_storage_usage_hour",
                                       "list_storage_usage_hours",
                                       "delete_storage_usage_hour",
                                       "get_storage_rollup_watermark",
                                       "set_storage_rollup_watermark",
                                       "put_storage_usage_observation",
                                       "list_storage_usage_observations",
                                       "delete_storage_usage_observations_before",
                                       "get_filesystem_rollup_watermark",
                                       "set_filesystem_rollup_watermark",
                                       "put_filesystem_usage_observation",
                                       "list_filesystem_usage_observations",
                                       "delete_filesystem_usage_observations_before"}),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace corvel::store::mem
