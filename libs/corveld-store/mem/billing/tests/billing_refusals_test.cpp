#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/contract/tenancy_store.hpp"
#include "corveld-store/mem/billing/tests/billing_fixture.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {
namespace {

using namespace std::chrono_literals;

class BillingRefusals : public BillingTest {};

// Every refusal of the billing and metering operations, each followed by a comparison of the
// whole state with the copy taken before it (and, in the checked mode, by the frame's own).
TEST_F(BillingRefusals, LeaveTheStateAsItWas) {
  const Uuid silo = id(1), tenant = id(2), other = id(3);
  const Uuid pinned_id = id(10), owner = id(30);
  const AuditOutboxEntry audit{.id = id(40), .payload = {}};

  // Hour 3 is pinned with a plan that finalizes `tenant` with one event; hour 5 is finalized
  // without a resolution with event "e-5"; "e-6" waits pending.
  const FinalizedBillingUsage planned = decided(usage_of(silo, tenant, hour(3)), pinned_id);
  const std::vector planned_events{event_of(silo, tenant, hour(3), "e-3")};
  const BillingResolutionPlan plan{.tenants = {{planned, planned_events}}};
  const BillingHoldResolution pinned = resolution_of(pinned_id, silo, hour(3));
  ASSERT_TRUE(billing().pin_billing_resolution(pinned, plan, revision(hour(3)), std::nullopt));
  const FinalizedBillingUsage fifth = usage_of(silo, tenant, hour(5));
  const BillingUsageEvent event5 = event_of(silo, tenant, hour(5), "e-5");
  ASSERT_TRUE(billing().finalize_billing_usage(fifth, {event5}));
  ASSERT_TRUE(billing().finalize_billing_usage(usage_of(silo, other, hour(6)),
                                               {event_of(silo, other, hour(6), "e-6")}));
  BillingUsageEvent changed5 = event5;
  changed5.payload_sha256 = "other";

  ASSERT_TRUE(billing().patch_billing_connection(silo, "https://b.example",
                                                 BillingSecret{Secret{"k"}}, clock.now()));
  store.seed([&](Inner& inner) {
    // A connection whose key went missing.
    ASSERT_TRUE(inner.tenancy->billing_connections.put(other, BillingConnection{}));
  });
  ASSERT_TRUE(billing().put_billing_export_config({.silo_id = silo}));

  const std::string not_found = "not found";
  struct Case {
    std::string operation;
    std::function<std::string()> run;
    std::string want;
  };
  const std::vector<Case> cases{
      {"pin on a stale revision",
       [&] {
         return store_text(billing().pin_billing_resolution(resolution_of(id(11), silo, hour(8)),
                                                            {}, std::string(64, 'x'), audit));
       },
       "conflict: billing inputs changed; preview again"},
      {"finalize naming an unpinned resolution",
       [&] {
         return store_text(billing().finalize_billing_usage(
             decided(usage_of(silo, tenant, hour(7)), id(11)), {}));
       },
       "conflict: billing resolution is not pinned"},
      {"finalize a pinned hour without its resolution",
       [&] {
         return store_text(billing().finalize_billing_usage(usage_of(silo, tenant, hour(3)), {}));
       },
       "conflict: billing hour has a pinned resolution"},
      {"finalize a pinned hour with other events",
       [&] { return store_text(billing().finalize_billing_usage(planned, {})); },
       "conflict: tenant differs from pinned plan"},
      {"finalize a tenant the plan leaves out",
       [&] {
         return store_text(billing().finalize_billing_usage(
             decided(usage_of(silo, other, hour(3)), pinned_id), {}));
       },
       "conflict: tenant differs from pinned plan"},
      {"finalize the plan's usage at another time",
       [&] {
         FinalizedBillingUsage later = planned;
         later.finalized_at = later.finalized_at + 1s;
         return store_text(billing().finalize_billing_usage(later, planned_events));
       },
       "conflict: tenant differs from pinned plan"},
      {"repeat with another decision",
       [&] {
         FinalizedBillingUsage repeat = fifth;
         repeat.decision = BillingFinalizationDecision{};
         return store_text(billing().finalize_billing_usage(repeat, {event5}));
       },
       "conflict: finalized billing usage is immutable"},
      {"repeat naming an event never stored",
       [&] {
         return store_text(
             billing().finalize_billing_usage(fifth, {event_of(silo, tenant, hour(5), "e-new")}));
       },
       "conflict: finalized billing usage is missing an outbox event"},
      {"repeat with another payload digest",
       [&] { return store_text(billing().finalize_billing_usage(fifth, {changed5})); },
       "conflict: finalized billing event payload is immutable"},
      {"first finalization reusing an event id",
       [&] {
         return store_text(billing().finalize_billing_usage(
             usage_of(silo, other, hour(5)), {event_of(silo, other, hour(5), "e-5")}));
       },
       "conflict: billing event identity already exists"},
      {"complete without a plan",
       [&] {
         return store_text(
             billing().complete_billing_resolution(resolution_of(id(12), silo, hour(3))));
       },
       not_found},
      {"complete before the plan's tenants are finalized",
       [&] { return store_text(billing().complete_billing_resolution(pinned)); },
       "conflict: resolution has unfinished tenants"},
      {"plan page of an unknown component",
       [&] {
         return store_text(billing().get_billing_resolution_plan_page(
             pinned, BillingResolutionPlanComponent::Unknown, 0, 1));
       },
       "conflict: unknown billing resolution plan component"},
      {"plan page of a missing plan",
       [&] {
         return store_text(billing().get_billing_resolution_plan_page(
             resolution_of(id(12), silo, hour(3)), BillingResolutionPlanComponent::Unknown, 0, 1));
       },
       not_found},
      {"advance the cursor of a silo without export",
       [&] { return store_text(billing().advance_billing_finalization_cursor(other, hour(9))); },
       not_found},
      {"finish an unknown event",
       [&] {
         return store_text(billing().finish_billing_usage_event(
             silo, "e-none", owner, 1, BillingDeliveryResult::Delivered{}, clock.now()));
       },
       not_found},
      {"finish another silo's event",
       [&] {
         return store_text(billing().finish_billing_usage_event(
             other, "e-6", owner, 1, BillingDeliveryResult::Delivered{}, clock.now()));
       },
       not_found},
      {"retry another silo's event",
       [&] { return store_text(billing().retry_billing_usage_event(other, "e-6", hour(9))); },
       not_found},
      {"retry a pending event",
       [&] { return store_text(billing().retry_billing_usage_event(silo, "e-6", hour(9))); },
       "conflict: only exception events can be retried"},
      {"exempt an unknown tenant",
       [&] {
         return store_text(billing().put_billing_exemption(
             {.silo_id = silo, .tenant_id = id(99), .reason = "r"}, audit));
       },
       not_found},
      {"patch nothing",
       [&] {
         return store_text(
             billing().patch_billing_connection(silo, std::nullopt, std::nullopt, clock.now()));
       },
       "conflict: billing connection update is empty"},
      {"create a connection without a key",
       [&] {
         return store_text(billing().patch_billing_connection(id(50), "https://b.example",
                                                              std::nullopt, clock.now()));
       },
       "conflict: new billing connection requires endpoint and API key"},
      {"create a connection without an endpoint",
       [&] {
         return store_text(billing().patch_billing_connection(
             id(50), std::nullopt, BillingSecret{Secret{"k"}}, clock.now()));
       },
       "conflict: new billing connection requires endpoint and API key"},
      {"move the endpoint without a new key",
       [&] {
         return store_text(billing().patch_billing_connection(silo, "https://b.example/",
                                                              std::nullopt, clock.now()));
       },
       "conflict: changing the billing endpoint requires a new API key"},
      {"resolve a connection without its key",
       [&] { return store_text(billing().resolve_billing_connection(other)); },
       "conflict: billing connection has no credential"},
      {"enable a missing connection",
       [&] {
         return store_text(billing().set_billing_connection_enabled(id(50), true, clock.now()));
       },
       not_found},
      {"record a test of a missing connection",
       [&] { return store_text(billing().record_billing_connection_test(id(50), {})); }, not_found},
      {"an unrecognized incomplete-hour policy",
       [&] {
         return store_text(billing().set_billing_incomplete_policy(
             silo, IncompleteBillingPolicy::Unknown{}, clock.now()));
       },
       "conflict: hold timeout must be 2 through 720 hours and the policy must be recognized"},
      {"a policy for a silo without export",
       [&] {
         return store_text(billing().set_billing_incomplete_policy(
             other, IncompleteBillingPolicy::Hold{}, clock.now()));
       },
       not_found},
      {"runs of a file without a receipt",
       [&] { return store_text(metering().list_metering_runs_for_file(id(60), id(61))); },
       not_found},
      {"errors of a file without a receipt",
       [&] { return store_text(metering().list_metering_errors_for_file(id(60), id(61))); },
       not_found},
      {"a summary too large to store",
       [&] {
         return store_text(metering().ingest_metering_summary(
             id(60), summary_of(id(61), hour(2), std::string(100'000, 'a')), hour(3), {}));
       },
       "metering summary exceeds storage limits: serialized receipt value is 100600 bytes; limit "
       "is 90000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    EXPECT_UNCHANGED(store, EXPECT_EQ(c.run(), c.want));
  }
}

}  // namespace
}  // namespace corvel::store::mem
