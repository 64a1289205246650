/*
 * Walks one silo through the public store interfaces, from its creation to a project that the
 * trial plan refuses and then admits after a delete. Later steps build on the records and totals
 * of earlier ones, so their order matters. The limits interface is the witness: it shows the
 * built-in limits and empty usage rows that come with a silo and its tenant, and totals that
 * follow the projects.
 */
#include <gtest/gtest.h>

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/contract/limits_store.hpp"
#include "corveld-store/contract/tenancy_store.hpp"
#include "corveld-store/mem/mem_store.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

class TenancyWalk : public StoreTest {};

TEST_F(TenancyWalk, ASiloItsTenantsAndProjectsUnderTheTrialPlan) {
  TenancyStore& tenancy = store.tenancy();
  LimitsStore& limits = store.limits();

  const Silo silo = tenancy.create_silo({.name = "acme", .description = std::nullopt}).value();
  // An omitted description is stored as empty text.
  EXPECT_EQ(silo.description, "");
  const Tenant fallback = tenancy.get_tenant(silo.default_tenant_id).value();
  EXPECT_EQ(fallback.name, "default");
  EXPECT_EQ(fallback.description, "Default tenant for silo acme");
  EXPECT_EQ(fallback.created_at, silo.created_at);
  // The outer value is the outcome of the read and the inner one the row, which must exist before
  // anything has been charged.
  const TenantUsage fresh = limits.get_tenant_usage(fallback.id).value().value();
  EXPECT_EQ(fresh.totals, UsageTotals{});
  EXPECT_EQ(fresh.accounting_version, ACCOUNTING_VERSION);
  EXPECT_TRUE(fresh.is_certified());
  const SiloLimits built_in = limits.get_silo_limits(silo.id).value();
  EXPECT_EQ(built_in.trial.projects, Limit::of(1));
  EXPECT_EQ(built_in.standard.sandboxes, Limit::of(32));

  // An active tenant is bound by the standard plan, which leaves projects unlimited.
  const Tenant web = tenancy.create_tenant(silo.id, {.name = "web"}).value();
  tenancy.create_project(web.id, {.name = "one"}).value();
  tenancy.create_project(web.id, {.name = "two"}).value();
  EXPECT_EQ(limits.get_tenant_usage(web.id).value()->totals.projects, 2U);

  const Uuid trial_id = Uuid::parse("7a000000-0000-4000-8000-000000000001").value();
  InitialStanding on_trial{.status = StandingStatus::Trial};
  // Tenant and standing are created in one operation, so the trial plan binds from the first
  // project on.
  const auto [trial, standing] =
      tenancy
          .create_tenant_with_standing(silo.id, trial_id, {.name = "trial"}, on_trial,
                                       {.id = trial_id, .payload = {}})
          .value();
  EXPECT_EQ(standing.billing_epoch, 1U);
  const Project first = tenancy.create_project(trial.id, {.name = "one"}).value();
  const auto refused = tenancy.create_project(trial.id, {.name = "two"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(store_text(refused),
            "projects limit exceeded (TrialPlan): 1 in use plus 1 requested exceeds 1");

  // Deleting gives the unit back: the total falls from 1 to 0, so the next create asks for 0 + 1
  // against a bound of 1 and passes.
  tenancy.delete_project(first.id).value();
  EXPECT_EQ(limits.get_tenant_usage(trial.id).value()->totals.projects, 0U);
  const Project again = tenancy.create_project(trial.id, {.name = "two"}).value();
  EXPECT_NE(again.id, first.id);
  EXPECT_EQ(limits.get_tenant_usage(trial.id).value()->totals.projects, 1U);
}

}  // namespace
}  // namespace corvel::store::mem
