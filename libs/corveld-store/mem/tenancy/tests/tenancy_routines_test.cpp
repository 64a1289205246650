/*
 * Exercises the tenancy routines directly on the in-memory state instead of through the store's
 * public operations. The state tests seed a checked store and read the outcome back in the same
 * seed body or through inspect; the test of unique codes needs no store, only counting callbacks
 * for randomness and lookup. The limit cases share one base, laid down by seed_tenant, and differ
 * in the standing, override, cap or usage they rearrange before the check. Amounts already in use
 * are put there with charge_usage, which has a test of its own further down.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/mem/mem_store.hpp"
#include "corveld-store/mem/nodes/unique_codes.hpp"
#include "corveld-store/mem/routines/charge_usage.hpp"
#include "corveld-store/mem/routines/check_limits.hpp"
#include "corveld-store/mem/routines/standing_status.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

const Uuid SILO = Uuid::parse("51000000-0000-4000-8000-000000000001").value();
const Uuid TENANT = Uuid::parse("7e000000-0000-4000-8000-000000000001").value();
const Uuid PROJECT = Uuid::parse("90000000-0000-4000-8000-000000000001").value();
// No record is seeded under this id, so it serves as an absent tenant, and in a silo list it
// matches nothing that TENANT may claim as.
const Uuid STRANGER = Uuid::parse("7e000000-0000-4000-8000-0000000000ff").value();
const Time T0 = Time::from_unix(1'700'000'000);

/// A tenant of a silo with the built-in limits, active, with certified empty usage rows for
/// itself and one project.
void seed_tenant(Inner& inner) {
  // The built-in limits are stored as the silo's own row, since the check refuses a silo without
  // one. No standing is written here, which leaves the tenant reading as active.
  const NewSiloLimits builtin = NewSiloLimits::builtin({});
  (void)inner.ledger->silo_limits.put(SILO, {.silo_id = SILO,
                                             .trial = builtin.trial,
                                             .standard = builtin.standard,
                                             .default_project_cap = builtin.default_project_cap,
                                             .updated_at = T0});
  (void)inner.tenancy->tenants.put(TENANT, {.id = TENANT, .silo_id = SILO, .name = "t"});
  (void)inner.ledger->tenant_usage.put(TENANT, TenantUsage::fresh(TENANT, T0));
  (void)inner.ledger->project_usage.put(PROJECT, ProjectUsage::fresh(TENANT, PROJECT, T0));
}

void set_standing(Inner& inner, StandingStatus status) {
  TenantStanding standing = TenantStanding::default_for(TENANT, T0);
  standing.status = status;
  (void)inner.tenancy->tenant_standings.put(TENANT, standing);
}

// Charges the tenant's row and the project's row together, so one call fills the "in use" side for
// a tenant bound and a project cap alike.
void hold(Inner& inner, const UsageDelta& delta) {
  charge_usage(inner, TENANT, PROJECT, delta, T0);
}

TEST(CheckLimits, AdmitsOrRefusesAsTheLayersSay) {
  // The expected text is compared whole, so a limit refusal's dimension, layer and three numbers
  // are all pinned. in_project decides whether a project id reaches the check, and admitted is the
  // flag that lets a pending tenant through.
  struct Case {
    std::string name;
    std::function<void(Inner&)> arrange;
    UsageDelta delta;
    bool in_project = false;
    bool admitted = false;
    std::string want;
  };
  const auto trial = [](Inner& inner) { set_standing(inner, StandingStatus::Trial); };
  // The first two cases share an erased tenant and differ in the delta: with -1 instances and 0
  // cpu nothing grows, so the check accepts before the missing tenant can matter, while 1 instance
  // more brings out "not found".
  const std::vector<Case> cases{
      {"nothing grows, even for no tenant",
       [](Inner& inner) { inner.tenancy->tenants.erase(TENANT); },
       {.instance_count = -1, .cpu = 0},
       false,
       false,
       "accepted"},
      {"no tenant",
       [](Inner& inner) { inner.tenancy->tenants.erase(TENANT); },
       {.instance_count = 1},
       false,
       false,
       "not found"},
      {"no standing reads as active, bound by the standard plan",
       [](Inner&) {},
       {.instance_count = 1000},
       true,
       false,
       "accepted"},
      {"trial at its bound",
       [&](Inner& inner) {
         // 1 held plus 1 requested makes 2, which equals the trial bound and passes: only going
         // beyond a bound is refused.
         trial(inner);
         hold(inner, {.instance_count = 1});
       },
       {.instance_count = 1},
       true,
       false,
       "accepted"},
      {"trial past its bound",
       [&](Inner& inner) {
         // One more is held than in the case above, and 2 + 1 = 3 goes beyond 2.
         trial(inner);
         hold(inner, {.instance_count = 2});
       },
       {.instance_count = 1},
       true,
       false,
       "instances limit exceeded (TrialPlan): 2 in use plus 1 requested exceeds 2"},
      {"pending needs the admitted flag",
       [](Inner& inner) { set_standing(inner, StandingStatus::Pending); },
       {.projects = 1},
       false,
       false,
       "tenant 7e000000-0000-4000-8000-000000000001 may not provision"},
      {"pending and admitted: the trial plan",
       [](Inner& inner) { set_standing(inner, StandingStatus::Pending); },
       {.projects = 2},
       false,
       true,
       "projects limit exceeded (TrialPlan): 0 in use plus 2 requested exceeds 1"},
      {"suspended",
       [](Inner& inner) { set_standing(inner, StandingStatus::Suspended); },
       {.sandboxes = 1},
       false,
       false,
       "tenant 7e000000-0000-4000-8000-000000000001 may not provision"},
      {"no silo limits",
       [](Inner& inner) { inner.ledger->silo_limits.erase(SILO); },
       {.sandboxes = 1},
       false,
       false,
       "limits for silo 51000000-0000-4000-8000-000000000001 are not configured"},
      {"an unlimited override lifts the trial bound",
       [&](Inner& inner) {
         // The trial plan stops at 4 vcpus, so 64 can pass only if the override replaces the
         // plan's bound for that dimension. Taking the lower of the two would still refuse.
         trial(inner);
         TenantLimitOverride lifted{.tenant_id = TENANT};
         lifted.limits.set(Dimension::Vcpus, Limit::unlimited());
         (void)inner.ledger->tenant_limit_overrides.put(TENANT, lifted);
       },
       {.cpu = 64},
       true,
       false,
       "accepted"},
      {"an override bound names its layer",
       [](Inner& inner) {
         // Zero is a real bound, not a mark for unlimited.
         TenantLimitOverride bound{.tenant_id = TENANT};
         bound.limits.set(Dimension::Sandboxes, Limit::of(0));
         (void)inner.ledger->tenant_limit_overrides.put(TENANT, bound);
       },
       {.sandboxes = 1},
       false,
       false,
       "sandboxes limit exceeded (Override): 0 in use plus 1 requested exceeds 0"},
      {"a limited dimension needs a certified row",
       [](Inner& inner) {
         // The row keeps its totals, but the other accounting version takes its certification
         // away, and a bound is not judged against uncertified totals. The next case erases the
         // row outright and still passes, because the standard plan sets no bound on instances.
         inner.ledger->tenant_usage.in_place().at(TENANT).accounting_version = 1;
       },
       {.sandboxes = 1},
       false,
       false,
       "usage accounting unavailable for tenant 7e000000-0000-4000-8000-000000000001"},
      {"only unlimited dimensions need no row",
       [](Inner& inner) { inner.ledger->tenant_usage.erase(TENANT); },
       {.instance_count = 5},
       false,
       false,
       "accepted"},
      {"the silo's default cap binds a project",
       [](Inner& inner) { hold(inner, {.nat_gateways = 4}); },
       {.nat_gateways = 1},
       true,
       false,
       "nat_gateways limit exceeded (ProjectCap): 4 in use plus 1 requested exceeds 4"},
      {"and is not looked at without a project",
       [](Inner& inner) { hold(inner, {.nat_gateways = 4}); },
       {.nat_gateways = 1},
       false,
       false,
       "accepted"},
      {"a project's own cap",
       [](Inner& inner) {
         // The tenant's layers let 3 vcpus through, so the refusal can come only from the cap
         // stored for this project.
         ProjectCap cap{.tenant_id = TENANT, .project_id = PROJECT};
         cap.limits.set(Dimension::Vcpus, Limit::of(2));
         (void)inner.ledger->project_caps.put(PROJECT, cap);
       },
       {.cpu = 3},
       true,
       false,
       "vcpus limit exceeded (ProjectCap): 0 in use plus 3 requested exceeds 2"},
      {"the tenant's refusal comes before an earlier dimension's project refusal",
       [&](Inner& inner) {
         // Both layers would refuse: the project for 0 + 1 instances over 0, the trial plan for 0
         // + 5 vcpus over 4. A check that took each dimension through both layers would stop at
         // instances and name ProjectCap; the expected text shows that the tenant's dimensions are
         // all gone through first.
         trial(inner);
         ProjectCap cap{.tenant_id = TENANT, .project_id = PROJECT};
         cap.limits.set(Dimension::Instances, Limit::of(0));
         (void)inner.ledger->project_caps.put(PROJECT, cap);
       },
       {.instance_count = 1, .cpu = 5},
       true,
       false,
       "vcpus limit exceeded (TrialPlan): 0 in use plus 5 requested exceeds 4"},
  };
  for (const Case& c : cases) {
    MemStore store{{.checked = true}};
    store.seed([&](Inner& inner) {
      // The base must come first, since several arrangements erase or alter the rows it puts.
      seed_tenant(inner);
      c.arrange(inner);
    });
    store.inspect([&](const Inner& inner) {
      const auto project = c.in_project ? std::optional(PROJECT) : std::nullopt;
      EXPECT_EQ(store_text(check_limits(inner, TENANT, project, c.delta, c.admitted)), c.want)
          << c.name;
    });
  }
}

TEST(ChargeUsage, MovesBothRowsWithinBoundsAndMakesMissingOnesUncertified) {
  MemStore store{{.checked = true}};
  store.seed([](Inner& inner) {
    // An empty delta must not bring a row into being.
    charge_usage(inner, STRANGER, PROJECT, {}, T0);
    EXPECT_FALSE(inner.ledger->tenant_usage.contains(STRANGER));

    // A project is counted on its tenant alone, so this charge makes the tenant's row and leaves
    // the project without one.
    charge_usage(inner, STRANGER, PROJECT, {.projects = 1}, T0);
    EXPECT_FALSE(inner.ledger->project_usage.contains(PROJECT));
    const TenantUsage& made = *inner.ledger->tenant_usage.find(STRANGER);
    EXPECT_EQ(made.totals.projects, 1U);
    EXPECT_EQ(made.generation, 1U);
    // A row made by a charge knows only what was charged since, so it starts uncertified, with
    // version 0 and no reconcile time.
    EXPECT_EQ(made.accounting_version, 0U);
    EXPECT_FALSE(made.reconciled_at);

    charge_usage(inner, STRANGER, PROJECT, {.instance_count = 1, .cpu = 2}, T0 + 1s);
    // The cpu total stops at zero: 2 - 4 gives 0, not a huge wrapped number. Memory goes to 2^63 -
    // 1 here and to 2^64 - 2 with the next charge; 2 more would wrap to 0, so the total is held at
    // UINT64_MAX.
    charge_usage(inner, STRANGER, PROJECT, {.cpu = -4, .memory_bytes = INT64_MAX}, T0 + 2s);
    charge_usage(inner, STRANGER, PROJECT, {.memory_bytes = INT64_MAX}, T0 + 2s);
    charge_usage(inner, STRANGER, PROJECT, {.memory_bytes = 2}, T0 + 2s);
    const ProjectUsage& project = *inner.ledger->project_usage.find(PROJECT);
    EXPECT_EQ(project.tenant_id, STRANGER);
    EXPECT_EQ(project.totals.instance_count, 1U);
    EXPECT_EQ(project.totals.cpu, 0U);
    EXPECT_EQ(project.totals.memory_bytes, UINT64_MAX);
    EXPECT_EQ(project.totals.projects, 0U);
    // The generation moves by one per charge, however many dimensions change: four for the
    // project, five for the tenant, whose row also took the projects charge.
    EXPECT_EQ(project.generation, 4U);
    EXPECT_EQ(project.updated_at, T0 + 2s);
    EXPECT_EQ(inner.ledger->tenant_usage.find(STRANGER)->generation, 5U);
  });
}

TEST(StandingStatus, AnAbsentStandingIsActiveAndATenantClaimsAsItsSilo) {
  MemStore store{{.checked = true}};
  store.seed(seed_tenant);
  store.inspect([](const Inner& inner) {
    EXPECT_EQ(standing_status(inner, TENANT), StandingStatus::Active);
    // standing_status does not ask whether the tenant exists; tenant_claimant does, as the last
    // expectation of this block shows.
    EXPECT_EQ(standing_status(inner, STRANGER), StandingStatus::Active);
    const Claimant claimant = tenant_claimant(inner, TENANT).value();
    // An empty list restricts nothing, a list with the tenant's silo admits it, and a list with
    // only another id turns it away.
    const std::vector<Uuid> none, this_silo{SILO}, other{STRANGER};
    EXPECT_TRUE(claimant.may_use(none));
    EXPECT_TRUE(claimant.may_use(this_silo));
    EXPECT_FALSE(claimant.may_use(other));
    EXPECT_EQ(store_text(tenant_claimant(inner, STRANGER)), "not found");
  });
  store.seed([](Inner& inner) { set_standing(inner, StandingStatus::Unknown); });
  store.inspect([](const Inner& inner) {
    // A stored Unknown comes back as it is; the fallback to Active is for a missing row.
    EXPECT_EQ(standing_status(inner, TENANT), StandingStatus::Unknown);
  });
}

TEST(UniqueCodes, DrawAgainWhileTakenAndGiveUpAfterSixteenLookups) {
  size_t draws = 0;
  // Each byte of a draw is the number of that draw, so the finished text tells which draw it was
  // made from.
  const RandomBytes counting = [&](size_t n) {
    ++draws;
    return std::string(n, static_cast<char>(draws));
  };
  size_t lookups = 0;
  const auto first_taken = [&](std::string_view) { return ++lookups == 1; };
  const std::string code = mem_unique_claim_code(counting, first_taken);
  // The first draw is found taken, so the code comes from the second, whose bytes are all 0x02.
  EXPECT_EQ(code, "222222");
  EXPECT_EQ(draws, 2U);

  // Resetting draws also restarts the byte values that counting hands out.
  draws = lookups = 0;
  const auto all_taken = [&](std::string_view) { return ++lookups > 0; };
  const std::string token = mem_unique_poll_token(counting, all_taken);
  // Sixteen draws are looked up and found taken; the seventeenth is returned without a lookup, so
  // the loop ends even when everything is taken.
  EXPECT_EQ(draws, 17U);
  EXPECT_EQ(lookups, 16U);
  EXPECT_EQ(token, std::string(32, '1'));  // 16 bytes of 0x11
}

}  // namespace
}  // namespace corvel::store::mem
