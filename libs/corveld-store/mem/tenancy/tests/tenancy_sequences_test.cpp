/*
 * Runs random sequences of tenancy operations against a checked store and, after every step, tests
 * invariants instead of fixed outcomes. An operation may succeed or be refused; either way the
 * indexes must agree with their records and the usage rows with a recount of the projects. At the
 * end of a sequence each tenant's usage is reconciled with the row just read, which must leave the
 * totals as they were.
 */
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/contract/limits_store.hpp"
#include "corveld-store/contract/tenancy_store.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

/// Every tenant's projects total, recounted from the projects; every row is certified and every
/// project's row is empty, since projects hold nothing else yet.
void expect_usage_recounts(const Inner& inner) {
  std::map<Uuid, uint64_t> projects;
  for (const auto& [id, project] : inner.tenancy->projects) {
    ++projects[project.tenant_id];
    const ProjectUsage* usage = inner.ledger->project_usage.find(id);
    // An ASSERT leaves only this helper, not the test that called it, so the sequence goes on
    // after such a failure.
    ASSERT_NE(usage, nullptr);
    EXPECT_EQ(usage->totals, UsageTotals{});
  }
  // Each project was found to have a row, so equal sizes leave no room for a row whose project is
  // gone.
  EXPECT_EQ(inner.ledger->project_usage.size(), inner.tenancy->projects.size());
  for (const auto& [id, tenant] : inner.tenancy->tenants) {
    const TenantUsage* usage = inner.ledger->tenant_usage.find(id);
    ASSERT_NE(usage, nullptr);
    EXPECT_TRUE(usage->is_certified());
    UsageTotals recount;
    // Indexing gives 0 for a tenant without projects, which is what its row must show.
    recount.projects = projects[id];
    EXPECT_EQ(usage->totals, recount) << tenant.name;
  }
  EXPECT_EQ(inner.ledger->tenant_usage.size(), inner.tenancy->tenants.size());
}

template <class T>
const T& pick(std::mt19937& draw, const std::vector<T>& from) {
  // The list must not be empty, or size() - 1 wraps around.
  return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(draw)];
}

TEST(TenancySequences, UsageFollowsTheRecordsAndEveryIndexItsTable) {
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    std::mt19937 draw(seed);
    ManualClock clock{Time::from_unix(1'700'000'000)};
    MemStore store{clock, random_bytes, {.checked = true}};
    TenancyStore& tenancy = store.tenancy();
    // So few names make clashes frequent, and "default" also clashes with the tenant that a new
    // silo brings along.
    const std::vector<std::string> names{"a", "b", "c", "default"};
    const std::vector<StandingStatus> standings{StandingStatus::Trial, StandingStatus::Active,
                                                StandingStatus::Pending};
    // The nil id gives pick something to choose before anything is created and keeps operations on
    // absent records in the mix. Ids of deleted records stay in the lists, so later steps hit
    // those too.
    std::vector<Uuid> silos{Uuid{}}, tenants{Uuid{}}, projects{Uuid{}};

    for (int step = 0; step < 300; ++step) {
      const std::string& name = pick(draw, names);
      switch (std::uniform_int_distribution<int>(0, 6)(draw)) {
        case 0:
          if (auto silo = tenancy.create_silo({.name = name})) {
            silos.push_back(silo->id);
            tenants.push_back(silo->default_tenant_id);
          }
          break;
        case 1:
          if (auto tenant = tenancy.create_tenant(pick(draw, silos), {.name = name}))
            tenants.push_back(tenant->id);
          break;
        case 2:
          (void)tenancy.update_tenant(pick(draw, tenants), {.name = name});
          break;
        case 3:
          (void)tenancy.delete_tenant(pick(draw, tenants));
          break;
        case 4:
          if (auto project = tenancy.create_project(pick(draw, tenants), {.name = name}))
            projects.push_back(project->id);
          break;
        case 5:
          (void)tenancy.delete_project(pick(draw, projects));
          break;
        case 6:
          (void)tenancy.put_tenant_standing(pick(draw, tenants), pick(draw, standings),
                                            AdmissionRequirement::EmailOnly, std::nullopt,
                                            std::nullopt, StandingActor::System{}, std::nullopt,
                                            {.id = Uuid{}, .payload = {}});
          break;
      }
      const Inner state = store.snapshot();
      ASSERT_TRUE(state.tenancy->check()) << "seed " << seed << " step " << step;
      ASSERT_TRUE(state.ledger->check()) << "seed " << seed << " step " << step;
      expect_usage_recounts(state);
    }

    // Without records the invariants would hold trivially, so a sequence must end with at least
    // one project.
    EXPECT_GT(store.snapshot().tenancy->projects.size(), 0U) << "seed " << seed;

    // A reconciler that recounts finds every row as it stands.
    for (const auto& [id, tenant] : store.snapshot().tenancy->tenants) {
      const TenantUsage read = store.limits().get_tenant_usage(id).value().value();
      // The write is accepted because no charge has moved the generation since the read; it must
      // then report true.
      ASSERT_TRUE(store.limits().reconcile_tenant_usage(id, read.generation, read).value());
      EXPECT_EQ(store.limits().get_tenant_usage(id).value()->totals, read.totals);
    }
  }
}

}  // namespace
}  // namespace corvel::store::mem
