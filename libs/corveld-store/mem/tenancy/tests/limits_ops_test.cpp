/*
 * Exercises the limits operations of the in-memory store: seeding and replacing a silo's limits,
 * resolving the view of a tenant, patching overrides and project caps, and reconciling usage rows.
 * The fixture creates one silo, one tenant and one project through the tenancy operations, and the
 * tests then work on those through LimitsStore. Where a state has to be forced, such as a silo
 * that has lost its limits, the test edits the ledger directly through store.seed. Refusals are
 * compared as text, so both the wording and the order of the checks are pinned here.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/contract/limits_store.hpp"
#include "corveld-store/contract/settings_store.hpp"
#include "corveld-store/contract/tenancy_store.hpp"
#include "corveld-store/mem/mem_store.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// Goes through validate because the store accepts only a validated mutation; value() makes a
// mutation that does not validate fail here, before it reaches the store.
ValidLimitsMutation setting(Dimension dimension, Limit limit, std::vector<Dimension> unset = {}) {
  LimitsMutation mutation{.unset = std::move(unset)};
  mutation.set.set(dimension, limit);
  return LimitsMutation::validate(std::move(mutation)).value();
}

// Names a dimension to remove and sets nothing. The store answers "not found" to such a patch when
// there is no stored row to remove it from.
ValidLimitsMutation unsetting(Dimension dimension) {
  return LimitsMutation::validate({.set = {}, .unset = {dimension}}).value();
}

// Every test starts with its own store. The project counts towards the tenant's usage, so a fresh
// tenant already shows one project in use.
class Limits : public testing::Test {
 protected:
  void SetUp() override {
    silo = store.tenancy().create_silo({.name = "s"}).value();
    tenant = store.tenancy().create_tenant(silo.id, {.name = "t"}).value();
    project = store.tenancy().create_project(tenant.id, {.name = "p"}).value();
  }
  // Passes no expected billing epoch, so the write is not fenced and a test can change the
  // standing repeatedly without reading it first.
  void stand(StandingStatus status) {
    store.tenancy()
        .put_tenant_standing(tenant.id, status, AdmissionRequirement::EmailOnly, std::nullopt,
                             std::nullopt, StandingActor::System{}, std::nullopt,
                             {.id = tenant.id, .payload = {}})
        .value();
  }
  LimitsStore& limits() { return store.limits(); }

  // Declared before the store because members are built in declaration order and the store's
  // constructor takes the clock. Time moves only when a test calls sleep, which lets timestamps be
  // compared exactly with clock.now().
  ManualClock clock{Time::from_unix(1'700'000'000)};
  MemStore store{clock, random_bytes, {.checked = true}};
  Silo silo;
  Tenant tenant;
  Project project;
};

TEST_F(Limits, ASeedGivesLimitsOnlyToSilosWithoutAndTakesTheSettingsOfItsTime) {
  // create_silo has already given the fixture's silo its limits, so there is nothing to seed.
  EXPECT_EQ(limits().seed_limits().value().silos, 0U);
  Settings settings = store.settings().get_settings().value();
  settings.sandbox_max_per_tenant = 5;
  store.settings().put_settings(settings).value();
  // The changed settings do not reach back: the silo keeps the 32 it was created with, although
  // the setting is now 5.
  EXPECT_EQ(limits().get_silo_limits(silo.id).value().standard.sandboxes, Limit::of(32));

  const Silo bare = store.tenancy().create_silo({.name = "bare"}).value();
  // A new silo gets limits at creation, so the row has to be erased to leave a silo that the seed
  // will pick up.
  store.seed([&](Inner& inner) { inner.ledger->silo_limits.erase(bare.id); });
  // A silo that exists without limits has its own message; an id that names no silo, as the
  // tenant's id does further down, gives "not found".
  EXPECT_EQ(store_text(limits().get_silo_limits(bare.id)),
            fmt::format("limits for silo {} are not configured", bare.id));
  const LimitSeedReport report = limits().seed_limits().value();
  EXPECT_EQ(report.silos, 1U);
  EXPECT_EQ(report.project_caps + report.overrides, 0U);
  // The seed uses the settings as they are when it runs, hence 5 here and still 32 for the older
  // silo.
  EXPECT_EQ(limits().get_silo_limits(bare.id).value().standard.sandboxes, Limit::of(5));
  EXPECT_EQ(limits().get_silo_limits(silo.id).value().standard.sandboxes, Limit::of(32));
  EXPECT_EQ(store_text(limits().get_silo_limits(tenant.id)), "not found");
}

TEST_F(Limits, ASeedSelectsExactlyTheSilosWithoutLimitsAndNothingTheSecondTime) {
  const Silo second = store.tenancy().create_silo({.name = "second"}).value();
  const Silo third = store.tenancy().create_silo({.name = "third"}).value();
  // The time of a silo's row shows whether a seed wrote it, which the count in the report alone
  // would not tell.
  const auto updated_at = [&](const Silo& of) {
    return limits().get_silo_limits(of.id).value().updated_at;
  };
  // No silo has limits: every one is selected.
  store.seed([&](Inner& inner) {
    for (const Silo& each : {silo, second, third}) inner.ledger->silo_limits.erase(each.id);
  });
  // Moves time on so that a row written by the next seed differs from one kept from before.
  clock.sleep(std::chrono::minutes(1));
  EXPECT_EQ(limits().seed_limits().value().silos, 3U);
  for (const Silo& each : {silo, second, third}) EXPECT_EQ(updated_at(each), clock.now());

  // One silo lost its limits: only it is selected, the others keep theirs.
  store.seed([&](Inner& inner) { inner.ledger->silo_limits.erase(second.id); });
  clock.sleep(std::chrono::minutes(1));
  EXPECT_EQ(limits().seed_limits().value().silos, 1U);
  EXPECT_EQ(updated_at(second), clock.now());
  // One minute behind now, which is the time of the first seed: the second one left this row
  // alone.
  EXPECT_EQ(updated_at(third), clock.now() - std::chrono::minutes(1));
  // With nothing to select, the seed must also leave the whole state as it was, not merely report
  // zero.
  EXPECT_UNCHANGED(store, EXPECT_EQ(limits().seed_limits().value().silos, 0U));
}

TEST_F(Limits, PutSiloLimitsRefusesTenantOnlyCapsBeforeLookingForTheSilo) {
  NewSiloLimits wanted = NewSiloLimits::builtin({});
  // Two tenant-only dimensions are set, SshRelays first, yet the message names projects. Which one
  // is reported does not follow the order of these calls.
  wanted.default_project_cap.set(Dimension::SshRelays, Limit::of(1));
  wanted.default_project_cap.set(Dimension::Projects, Limit::of(1));
  // A tenant's id names no silo, but the cap is refused first; with acceptable caps the same id
  // gives "not found" below.
  EXPECT_EQ(store_text(limits().put_silo_limits(tenant.id, wanted)),
            "conflict: projects is a tenant limit and cannot be set on a project");
  wanted = NewSiloLimits::builtin({});
  EXPECT_EQ(store_text(limits().put_silo_limits(tenant.id, wanted)), "not found");
  wanted.trial.instances = Limit::of(7);
  clock.sleep(1s);
  const SiloLimits stored = limits().put_silo_limits(silo.id, wanted).value();
  // The caller supplies no time; the store stamps the row from its clock.
  EXPECT_EQ(stored.updated_at, clock.now());
  EXPECT_EQ(limits().get_silo_limits(silo.id).value().trial.instances, Limit::of(7));
}

TEST_F(Limits, TheTenantViewFollowsStandingAndOverride) {
  TenantLimitsView view = limits().get_tenant_limits(tenant.id).value();
  // A tenant created without an explicit standing is on the standard plan.
  EXPECT_EQ(view.plan, Plan::Standard);
  EXPECT_TRUE(view.usage_certified);
  // The entries have fixed positions: 0 is projects and 2 is vCPUs, so reordering the dimensions
  // breaks these indexes.
  EXPECT_EQ(view.limits[0].used, 1U);  // the project
  EXPECT_EQ(view.limits[0].source, LimitSource::StandardPlan);

  stand(StandingStatus::Trial);
  // The override takes precedence over the trial plan for vCPUs only. The entry at index 1 is not
  // named by it and keeps the trial plan's 2.
  limits().patch_tenant_limit_override(tenant.id, setting(Dimension::Vcpus, Limit::of(8))).value();
  view = limits().get_tenant_limits(tenant.id).value();
  EXPECT_EQ(view.plan, Plan::Trial);
  EXPECT_EQ(view.limits[2].limit, Limit::of(8));
  EXPECT_EQ(view.limits[2].source, LimitSource::Override);
  EXPECT_EQ(view.limits[1].limit, Limit::of(2));
  stand(StandingStatus::Grace);
  // Grace still yields a view, but one without a plan.
  EXPECT_EQ(limits().get_tenant_limits(tenant.id).value().plan, std::nullopt);
  EXPECT_EQ(store_text(limits().get_tenant_limits(silo.id)), "not found");
}

TEST_F(Limits, OverridesChangeOnlyTheDimensionsTheyName) {
  // An existing tenant without an override reads as none, whereas an unknown tenant is an error.
  EXPECT_EQ(limits().get_tenant_limit_override(tenant.id).value(), std::nullopt);
  // An unset needs a row to work on; it does not create an empty override.
  EXPECT_EQ(
      store_text(limits().patch_tenant_limit_override(tenant.id, unsetting(Dimension::Vcpus))),
      "not found");
  EXPECT_EQ(store_text(limits().patch_tenant_limit_override(
                silo.id, setting(Dimension::Vcpus, Limit::of(1)))),
            "not found");
  // A patch returns the row before and after it. The first has no predecessor, so the earlier half
  // is none.
  const auto [none, first] =
      limits()
          .patch_tenant_limit_override(tenant.id, setting(Dimension::MemoryBytes, Limit::of(1)))
          .value();
  EXPECT_EQ(none, std::nullopt);
  const auto [before, both] =
      limits()
          .patch_tenant_limit_override(tenant.id, setting(Dimension::DiskBytes, Limit::of(2)))
          .value();
  EXPECT_EQ(before, first);
  // The second patch named only disk, so the memory limit from the first must survive the merge.
  EXPECT_EQ(both.limits.get(Dimension::MemoryBytes), Limit::of(1));
  EXPECT_EQ(both.limits.get(Dimension::DiskBytes), Limit::of(2));

  // The delete hands back the row it removed, and repeating it is an error.
  EXPECT_EQ(limits().delete_tenant_limit_override(tenant.id).value(), both);
  EXPECT_EQ(store_text(limits().delete_tenant_limit_override(tenant.id)), "not found");
}

TEST_F(Limits, ProjectCapsStayWithinTheTenantsStandardCeiling) {
  NewSiloLimits plans = NewSiloLimits::builtin({});
  // Lowers the standard plan to 8 vCPUs so that the ceiling can be met exactly and then passed by
  // one.
  plans.standard.vcpus = Limit::of(8);
  limits().put_silo_limits(silo.id, plans).value();
  stand(StandingStatus::Trial);  // the trial plan's 4 vCPUs do not bound a cap

  // The ceiling is inclusive: a cap of 8 against a limit of 8 is accepted, 9 is refused, and
  // unlimited counts as above any finite limit.
  EXPECT_TRUE(
      limits().patch_project_cap(tenant.id, project.id, setting(Dimension::Vcpus, Limit::of(8))));
  EXPECT_EQ(store_text(limits().patch_project_cap(tenant.id, project.id,
                                                  setting(Dimension::Vcpus, Limit::of(9)))),
            "conflict: a project cap of 9 vcpus is above the tenant's limit of 8");
  EXPECT_EQ(store_text(limits().patch_project_cap(tenant.id, project.id,
                                                  setting(Dimension::Vcpus, Limit::unlimited()))),
            "conflict: a project cap of unlimited vcpus is above the tenant's limit of 8");
  EXPECT_EQ(store_text(limits().patch_project_cap(tenant.id, project.id,
                                                  setting(Dimension::SshRelays, Limit::of(1)))),
            "conflict: ssh_relays is a tenant limit and cannot be set on a project");
  // The project exists, but not under the given owner id, so the pair is not found.
  EXPECT_EQ(store_text(limits().patch_project_cap(silo.id, project.id,
                                                  setting(Dimension::Vcpus, Limit::of(1)))),
            "not found");

  // Unsetting the last dimension leaves a cap that names none.
  const auto [before, emptied] =
      limits().patch_project_cap(tenant.id, project.id, unsetting(Dimension::Vcpus)).value();
  // Still 8, so none of the refused patches above touched the stored cap.
  EXPECT_EQ(before->limits.get(Dimension::Vcpus), Limit::of(8));
  EXPECT_TRUE(emptied.limits.is_empty());
  EXPECT_EQ(limits().get_project_cap(tenant.id, project.id).value(), emptied);
  EXPECT_EQ(store_text(limits().get_project_cap(silo.id, project.id)), "not found");
  // Under a wrong owner a delete answers none where the read just above is an error, and the cap
  // stays in place for the next line to remove.
  EXPECT_EQ(limits().delete_project_cap(silo.id, project.id).value(), std::nullopt);
  EXPECT_EQ(limits().delete_project_cap(tenant.id, project.id).value(), emptied);
  EXPECT_EQ(limits().delete_project_cap(tenant.id, project.id).value(), std::nullopt);
  // With the row gone an unset is refused, unlike the earlier one, which emptied an existing row
  // and kept it.
  EXPECT_EQ(
      store_text(limits().patch_project_cap(tenant.id, project.id, unsetting(Dimension::Vcpus))),
      "not found");
}

TEST_F(Limits, CapsListByTenantThenProject) {
  const Tenant other = store.tenancy().create_tenant(silo.id, {.name = "u"}).value();
  std::vector<std::pair<Uuid, Uuid>> made;
  for (const Tenant& owner : {tenant, other}) {
    for (int n = 0; n < 3; ++n) {
      const Project p =
          store.tenancy().create_project(owner.id, {.name = fmt::format("c{}", n)}).value();
      limits()
          .patch_project_cap(owner.id, p.id, setting(Dimension::Instances, Limit::of(1)))
          .value();
      made.emplace_back(owner.id, p.id);
    }
  }
  // Pairs compare by tenant id and then by project id, which is the order the listing must have
  // whatever the order of creation.
  std::ranges::sort(made);
  std::vector<std::pair<Uuid, Uuid>> listed;
  for (const ProjectCap& cap : limits().list_project_caps().value())
    listed.emplace_back(cap.tenant_id, cap.project_id);
  EXPECT_EQ(listed, made);
}

TEST_F(Limits, AReconcileReplacesOnlyTheRowItRead) {
  // The outer value() unwraps the result and the inner one the optional row.
  const TenantUsage read = limits().get_tenant_usage(tenant.id).value().value();
  TenantUsage recount = read;
  recount.totals.projects = 7;
  // A decoy: the store sets the generation itself, so the stored row ends at the read one plus 1,
  // not 99.
  recount.generation = 99;
  // No expected generation means that the caller saw no row. A row exists, so nothing is written
  // and the answer is false.
  EXPECT_FALSE(limits().reconcile_tenant_usage(tenant.id, std::nullopt, recount).value());
  EXPECT_TRUE(limits().reconcile_tenant_usage(tenant.id, read.generation, recount).value());
  const TenantUsage stored = limits().get_tenant_usage(tenant.id).value().value();
  EXPECT_EQ(stored.generation, read.generation + 1);
  EXPECT_EQ(stored.totals.projects, 7U);
  // The generation that matched a moment ago is stale after the successful write, so a repeated
  // reconcile cannot overwrite it.
  EXPECT_FALSE(limits().reconcile_tenant_usage(tenant.id, read.generation, recount).value());
  // No expectation does not help for an id that names no tenant: the answer is false and not an
  // error.
  EXPECT_FALSE(limits().reconcile_tenant_usage(silo.id, std::nullopt, recount).value());

  // Removes the row made with the project, so that a reconcile expecting no row can succeed. It
  // writes generation 1, and a second such attempt then finds a row and fails.
  store.seed([&](Inner& inner) { inner.ledger->project_usage.erase(project.id); });
  const ProjectUsage first{.tenant_id = tenant.id, .project_id = project.id};
  EXPECT_TRUE(limits().reconcile_project_usage(project.id, std::nullopt, first).value());
  EXPECT_EQ(limits().get_project_usage(tenant.id, project.id).value()->generation, 1U);
  EXPECT_FALSE(limits().reconcile_project_usage(project.id, std::nullopt, first).value());
  EXPECT_EQ(limits().get_project_usage(silo.id, project.id).value(), std::nullopt);
  // Holdings are counted separately from the usage row; this project holds nothing, so the totals
  // are the defaults.
  EXPECT_EQ(limits().count_project_holdings(project.id).value(), UsageTotals{});
}

}  // namespace
}  // namespace corvel::store::mem
