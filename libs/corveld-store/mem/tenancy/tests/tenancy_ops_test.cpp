/*
 * Checks the silo, tenant, standing, billing and listing operations of the in-memory store by
 * their results, their refusal texts and the order in which they refuse. Tests create parents
 * before children through TenancyStore, and use store.seed where they need chosen ids or rows in a
 * chosen order. Writes to a standing share a billing epoch: a caller may pass the epoch it read, a
 * successful write moves it on, and a stale one is refused. The size of the audit outbox shows
 * which of those writes left an entry.
 */
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/contract/image_store.hpp"
#include "corveld-store/contract/limits_store.hpp"
#include "corveld-store/contract/tenancy_store.hpp"
#include "corveld-store/mem/mem_store.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/control.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// Puts the number in the leading eight hex digits, so id(9) is
// 00000009-0000-4000-8000-000000000000. Ids made from small positive numbers therefore sort in the
// order of those numbers, which the attention list test relies on.
Uuid id(int n) {
  return Uuid::parse(fmt::format("{:08x}-0000-4000-8000-000000000000", n)).value();
}

// Starts with an empty store; the helpers unwrap their results, so a refused setup step fails at
// once instead of disturbing later checks.
class Tenancy : public testing::Test {
 protected:
  Silo silo(std::string name) { return tenancy().create_silo({.name = std::move(name)}).value(); }
  Tenant tenant(const Uuid& silo_id, std::string name) {
    return tenancy().create_tenant(silo_id, {.name = std::move(name)}).value();
  }
  AuditOutboxEntry audit(int n) { return {.id = id(n), .payload = {}}; }
  // Reads the count from the state itself and copies it out of the callback, since the state is
  // only lent to it.
  size_t outbox() {
    size_t size = 0;
    store.inspect([&](const Inner& inner) { size = inner.control->audit_outbox.size(); });
    return size;
  }
  TenancyStore& tenancy() { return store.tenancy(); }

  // Must come before the store, whose constructor takes it. It stands still until a test calls
  // sleep.
  ManualClock clock{Time::from_unix(1'700'000'000)};
  MemStore store{clock, random_bytes, {.checked = true}};
};

TEST_F(Tenancy, SilosListByNameBytesAndRenameWithinTheirIndex) {
  const Silo b = silo("b");
  silo("B");
  silo("a");
  std::vector<std::string> names;
  for (const Silo& s : tenancy().list_silos().value()) names.push_back(s.name);
  // Byte order puts the capital first: 'B' is 0x42 and 'a' is 0x61. An order that ignored case
  // would give a, then b and B.
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "b"}));

  EXPECT_EQ(store_text(tenancy().create_silo({.name = std::string(64, 'x')})),
            "conflict: silo exceeds 63 bytes (64 given)");
  EXPECT_EQ(store_text(tenancy().create_silo({.name = "a/b"})),
            "conflict: silo contains '/' which is reserved for key separators");
  std::string wide;
  // The euro sign takes three bytes in UTF-8, so 21 of them reach exactly the limit, which is
  // inclusive; 64 bytes were refused above.
  for (int i = 0; i < 21; ++i) wide += "\u20ac";  // 63 bytes
  EXPECT_TRUE(tenancy().create_silo({.name = wide}));

  // A silo does not collide with its own name.
  EXPECT_EQ(tenancy().update_silo(b.id, {.name = "b"}).value().name, "b");
  // The refused rename must drop the whole update, so the description sent with it may not be
  // stored either.
  EXPECT_EQ(store_text(tenancy().update_silo(b.id, {.name = "a", .description = "lost"})),
            "conflict: silo with name \"a\" already exists");
  EXPECT_EQ(tenancy().get_silo(b.id).value().description, "");
  const Silo renamed = tenancy().update_silo(b.id, {.name = "c", .description = "d"}).value();
  EXPECT_EQ(renamed.description, "d");
  // The rename has to release "b" and claim "c" in the name index; these two creations check each
  // half.
  EXPECT_TRUE(tenancy().create_silo({.name = "b"}));
  EXPECT_EQ(store_text(tenancy().create_silo({.name = "c"})),
            "conflict: silo with name \"c\" already exists");
  // The default tenant keeps the name the silo had.
  EXPECT_EQ(tenancy().get_tenant(b.default_tenant_id).value().description,
            "Default tenant for silo b");
}

TEST_F(Tenancy, TenantNamesAreUniqueWithinTheirSiloAndADeleteFreesThem) {
  const Silo one = silo("one"), two = silo("two");
  const Tenant web = tenant(one.id, "web");
  // The same name is free in another silo.
  tenant(two.id, "web");
  EXPECT_EQ(store_text(tenancy().create_tenant(one.id, {.name = "web"})),
            fmt::format("conflict: tenant with name \"web\" already exists in silo {}", one.id));
  // Taken from the start, because create_silo makes a tenant of this name.
  EXPECT_EQ(
      store_text(tenancy().create_tenant(one.id, {.name = "default"})),
      fmt::format("conflict: tenant with name \"default\" already exists in silo {}", one.id));
  // The silo id is unknown in both calls. A valid name gets as far as the silo lookup, while an
  // empty one is refused before it.
  EXPECT_EQ(store_text(tenancy().create_tenant(id(9), {.name = "web"})), "not found");
  EXPECT_EQ(store_text(tenancy().create_tenant(id(9), {.name = ""})), "conflict: tenant is empty");

  EXPECT_TRUE(tenancy().update_tenant(web.id, {.name = "web"}));
  EXPECT_EQ(
      store_text(tenancy().update_tenant(web.id, {.name = "default"})),
      fmt::format("conflict: tenant with name \"default\" already exists in silo {}", one.id));

  // A project blocks the delete, so the order has to be project first, then tenant.
  const Project project = tenancy().create_project(web.id, {.name = "p"}).value();
  EXPECT_EQ(store_text(tenancy().delete_tenant(web.id)),
            fmt::format("conflict: tenant {} still has projects; delete them first", web.id));
  tenancy().delete_project(project.id).value();
  tenancy().delete_tenant(web.id).value();
  EXPECT_EQ(store_text(tenancy().delete_tenant(web.id)), "not found");
  // The usage row does not outlive its tenant; the read succeeds and holds none.
  EXPECT_FALSE(store.limits().get_tenant_usage(web.id).value());

  // The silo keeps naming its default tenant once that is gone.
  tenancy().delete_tenant(one.default_tenant_id).value();
  EXPECT_EQ(tenancy().get_silo(one.id).value().default_tenant_id, one.default_tenant_id);
  // The name is free again, but the new tenant has an id of its own, so the silo's stored default
  // id does not lead to it.
  EXPECT_NE(tenant(one.id, "default").id, one.default_tenant_id);
}

TEST_F(Tenancy, ACallerGivenTenantIdIsNeverTakenTwice) {
  const Silo s = silo("s");
  const Uuid mine = id(1);
  const auto [made, standing] =
      tenancy()
          .create_tenant_with_standing(s.id, mine, {.name = "t"},
                                       {.status = StandingStatus::Trial, .satisfied = {}}, audit(1))
          .value();
  // Both records are stamped with the same time, as the clock does not move during the call.
  EXPECT_EQ(standing.status_since, made.created_at);
  // A standing given at creation is a first write and starts at epoch 1, whereas a tenant made
  // without one reads as epoch 0. A trial has no billable date.
  EXPECT_EQ(standing.billing_epoch, 1U);
  EXPECT_TRUE(standing.satisfied.empty());
  EXPECT_FALSE(standing.billable_from);
  EXPECT_EQ(outbox(), 1U);

  // A taken name is reported before a taken id.
  EXPECT_EQ(
      store_text(tenancy().create_tenant_with_standing(s.id, mine, {.name = "t"}, {}, audit(2))),
      fmt::format("conflict: tenant with name \"t\" already exists in silo {}", s.id));
  const std::string taken = fmt::format("conflict: tenant {} already exists", mine);
  // The name is free this time, so the id is what gets refused. The variant with a binding makes
  // the same check.
  EXPECT_EQ(
      store_text(tenancy().create_tenant_with_standing(s.id, mine, {.name = "u"}, {}, audit(2))),
      taken);
  EXPECT_EQ(
      store_text(tenancy().create_tenant_with_binding(s.id, mine, {.name = "u"}, id(7), id(8))),
      taken);
  const Tenant bound =
      tenancy().create_tenant_with_binding(s.id, id(2), {.name = "u"}, id(7), std::nullopt).value();
  EXPECT_EQ(bound.storage_workspace_id, id(7));
  // Creation with a binding takes no standing, and the tenant reads as active.
  EXPECT_EQ(tenancy().get_tenant_standing(bound.id).value().status, StandingStatus::Active);
}

TEST_F(Tenancy, StandingWritesAreFencedByTheirEpochAndAuditedWithIt) {
  const Tenant t = tenant(silo("s").id, "t");
  const TenantStanding read = tenancy().get_tenant_standing(t.id).value();
  // No standing has been written yet, so this is the default, at epoch 0.
  EXPECT_EQ(read.billing_epoch, 0U);
  clock.sleep(1s);
  // Nothing was written between the two reads, yet the time differs: the default is made afresh
  // for each read.
  EXPECT_NE(tenancy().get_tenant_standing(t.id).value().updated_at, read.updated_at);

  // Varies only the status, the expected epoch and the audit id, so differences between the
  // results come from those.
  const auto put = [&](StandingStatus status, std::optional<uint64_t> epoch, int n) {
    return tenancy().put_tenant_standing(t.id, status, AdmissionRequirement::Payment, "why",
                                         std::nullopt, StandingActor::System{}, epoch, audit(n));
  };
  // Epoch 0 is a valid expectation for a standing that was never written; the write moves it to 1.
  const auto [before, trial] = put(StandingStatus::Trial, 0, 1).value();
  EXPECT_EQ(before.status, StandingStatus::Active);
  EXPECT_EQ(trial.billing_epoch, 1U);
  clock.sleep(1s);
  const TenantStanding still = put(StandingStatus::Trial, 1, 2).value().second;
  // Writing the same status again moves the epoch to 2 but keeps the time since when the status
  // holds.
  EXPECT_EQ(still.status_since, trial.status_since);
  clock.sleep(1s);
  // Without an expected epoch the fence is skipped, though the epoch still moves, now to 3.
  // Becoming active sets the billable date to the present.
  const TenantStanding active = put(StandingStatus::Active, std::nullopt, 3).value().second;
  EXPECT_EQ(active.billable_from, clock.now());
  EXPECT_EQ(store_text(put(StandingStatus::Suspended, 1, 4)),
            fmt::format("conflict: tenant {} standing moved on: billing epoch is 3, not 1", t.id));
  // Three writes went through and the fourth was refused, so a refusal leaves no audit entry.
  EXPECT_EQ(outbox(), 3U);

  // A checkout can be credited only to a tenant with a billing binding, and this one has none.
  const auto credit = tenancy().change_tenant_standing(
      t.id, {StandingChange::CreditCheckout{"cs_1"}}, std::nullopt, audit(5));
  EXPECT_EQ(store_text(credit),
            fmt::format("conflict: tenant {} standing change refused: no billing binding", t.id));
  EXPECT_EQ(store_text(tenancy().get_tenant_standing(id(9))), "not found");
}

TEST_F(Tenancy, ABillingBindingIsWrittenOnceAndMovesTheEpoch) {
  const Tenant t = tenant(silo("s").id, "t");
  // Each argument can be left out: no customer or session leaves that part unnamed, and no epoch
  // skips the fence.
  const auto bind = [&](std::optional<std::string> customer, std::optional<std::string> session,
                        std::optional<uint64_t> epoch) {
    return tenancy().set_tenant_billing_binding(t.id, customer, session, epoch, audit(1));
  };
  // A session needs a customer, either given in the same call or already stored; here there is
  // neither.
  EXPECT_EQ(store_text(bind(std::nullopt, "cs_1", std::nullopt)),
            fmt::format("conflict: tenant {} has no billing customer on record to open a checkout "
                        "session under",
                        t.id));
  // Binding moves the epoch from 0 to 1 but leaves the status alone.
  const TenantStanding bound = bind("cus_A", "cs_1", 0).value();
  EXPECT_EQ(bound.billing_epoch, 1U);
  EXPECT_EQ(bound.status, StandingStatus::Active);
  EXPECT_EQ(bound.billing->checkout_session_id, "cs_1");
  // Naming the same customer again is allowed and still counts as a write, so the epoch becomes 2.
  EXPECT_EQ(bind("cus_A", std::nullopt, 1).value().billing_epoch, 2U);
  // Customer ids are compared exactly, so a difference in case alone is a different customer.
  EXPECT_EQ(store_text(bind("cus_a", std::nullopt, std::nullopt)),
            fmt::format("conflict: tenant {} is already linked to billing customer cus_A, refusing "
                        "to rebind to cus_a",
                        t.id));
  EXPECT_EQ(store_text(bind("cus_A", std::nullopt, 1)),
            fmt::format("conflict: tenant {} standing moved on: billing epoch is 2, not 1", t.id));
  // Even a call that names nothing moves the epoch, to 3, and the stored customer stays.
  const TenantStanding untouched = bind(std::nullopt, std::nullopt, 2).value();
  EXPECT_EQ(untouched.billing_epoch, 3U);
  EXPECT_EQ(untouched.billing->provider_customer_id, "cus_A");
}

TEST_F(Tenancy, ProfilesAndTheAttentionList) {
  const TenantOnboardingProfile first{.tenant_id = id(1), .canonical_email = "a@x"};
  tenancy().put_tenant_onboarding_profile(first).value();
  // A second put replaces the profile. Neither needs a tenant record, as none was created here.
  tenancy().put_tenant_onboarding_profile({.tenant_id = id(1), .canonical_email = "b@x"}).value();
  EXPECT_EQ(tenancy().get_tenant_onboarding_profile(id(1)).value().canonical_email, "b@x");
  EXPECT_EQ(store_text(tenancy().get_tenant_onboarding_profile(id(2))), "not found");

  store.seed([&](Inner& inner) {
    // Indexed by n - 1: id(1) is closed, id(2) active, id(3) suspended and id(4) on trial.
    const StandingStatus statuses[] = {StandingStatus::Closed, StandingStatus::Active,
                                       StandingStatus::Suspended, StandingStatus::Trial};
    // Counts down so that the ascending result below cannot come from the order of insertion.
    for (int n = 4; n >= 1; --n) {
      TenantStanding standing = TenantStanding::default_for(id(n), {});
      standing.status = statuses[n - 1];
      (void)inner.tenancy->tenant_standings.put(id(n), standing);
    }
  });
  // The active tenant, id(2), is the one left out.
  EXPECT_EQ(tenancy().list_tenants_needing_attention(std::nullopt, 20000).value(),
            (std::vector<Uuid>{id(1), id(3), id(4)}));
  // The cursor is exclusive: a page after id(1) skips it, passes over the active id(2) and starts
  // at id(3).
  EXPECT_EQ(tenancy().list_tenants_needing_attention(id(1), 1).value(), std::vector<Uuid>{id(3)});
  EXPECT_TRUE(tenancy().list_tenants_needing_attention(std::nullopt, 0).value().empty());

  // However many the caller asks for, a page holds at most 10000.
  store.seed([](Inner& inner) {
    // One row more than a full page, so the cap is reached by these rows alone.
    for (uint32_t n = 0; n < 10'001; ++n) {
      Uuid tenant;
      // Writes the number into bytes 8 to 11, away from the leading bytes that id() uses, so these
      // rows do not replace the earlier ones.
      std::memcpy(tenant.bytes.data() + 8, &n, sizeof n);
      TenantStanding standing = TenantStanding::default_for(tenant, {});
      standing.status = StandingStatus::Grace;
      (void)inner.tenancy->tenant_standings.put(tenant, standing);
    }
  });
  EXPECT_EQ(tenancy().list_tenants_needing_attention(std::nullopt, 20000).value().size(), 10000U);

  const uint64_t calls = store.store_calls();
  EXPECT_EQ(tenancy().backfill_tenant_address_index().value(), 0U);
  // The backfill has nothing to do and must not even count as a store call.
  EXPECT_EQ(store.store_calls(), calls);
}

TEST_F(Tenancy, SiloSettingsAndPoliciesReadAsDefaultsUntilPut) {
  EXPECT_EQ(tenancy().get_silo_image_settings(id(1)).value(), SiloImageSettings{});
  tenancy().put_silo_image_settings(id(1), {.nocloud_distributions = {}}).value();
  // A stored empty list reads back as empty, and the other silo id still reads as the default.
  EXPECT_TRUE(tenancy().get_silo_image_settings(id(1)).value().nocloud_distributions.empty());
  EXPECT_EQ(tenancy().get_silo_image_settings(id(2)).value(), SiloImageSettings{});

  SiloProvisioningPolicy packages_only{.instance_sizing = InstanceSizingMode::PackageOnly};
  // A put returns the policy it replaced. With none stored that is the default; the next put
  // returns the one written here.
  EXPECT_EQ(tenancy().put_silo_provisioning_policy(id(1), packages_only).value(),
            SiloProvisioningPolicy::default_policy());
  EXPECT_EQ(tenancy().put_silo_provisioning_policy(id(1), {}).value(), packages_only);
  EXPECT_EQ(tenancy().get_silo_provisioning_policy(id(3)).value(),
            SiloProvisioningPolicy::default_policy());
}

TEST_F(Tenancy, ASilosPackageVersionsListByNameThenVersion) {
  store.seed([&](Inner& inner) {
    // Seeded out of order, with 10 before 9 to catch versions sorted as text, and "a" beside "ab"
    // to catch a name that runs into its version.
    const std::pair<const char*, uint32_t> versions[] = {
        {"web", 10}, {"db", 1}, {"web", 9}, {"a", 1}, {"ab", 1}};
    int n = 0;
    for (const auto& [name, version] : versions) {
      // The third package, web 9, is seeded inactive and must be listed all the same.
      ++n;
      (void)inner.compute->packages.put(
          id(n),
          {.id = id(n), .silo_id = id(100), .name = name, .version = version, .active = n != 3});
    }
    (void)inner.compute->packages.put(id(50), {.id = id(50), .silo_id = id(101), .name = "x"});
  });
  // The package "x" belongs to another silo id and must not show up here.
  std::vector<std::string> listed;
  for (const Package& p : store.images().list_silo_package_versions(id(100)).value())
    listed.push_back(fmt::format("{} {}", p.name, p.version));
  EXPECT_EQ(listed, (std::vector<std::string>{"a 1", "ab 1", "db 1", "web 9", "web 10"}));
  EXPECT_TRUE(store.images().list_silo_package_versions(id(102)).value().empty());
}

TEST_F(Tenancy, OfConcurrentCreationsOfOneNameExactlyOneWins) {
  const Silo s = silo("s");
  // Atomic because several threads may increment it.
  std::atomic<int> won = 0;
  std::vector<std::thread> racers;
  for (int n = 0; n < 8; ++n) {
    // The number is captured by value, since the loop changes it while the threads run; the rest
    // are locals that outlive the threads.
    racers.emplace_back([&, n] {
      // Odd numbers use the plain creation and even ones the creation with a standing, so both
      // paths must compete for one name. The given ids differ, which leaves the name as the only
      // possible clash.
      const bool made = n % 2 ? tenancy().create_tenant(s.id, {.name = "same"}).has_value()
                              : tenancy()
                                    .create_tenant_with_standing(s.id, id(n + 1), {.name = "same"},
                                                                 {}, audit(n + 1))
                                    .has_value();
      if (made) ++won;
    });
  }
  // All threads must finish before the count is read and before the locals they refer to go away.
  for (std::thread& racer : racers) racer.join();
  EXPECT_EQ(won.load(), 1);
}

}  // namespace
}  // namespace corvel::store::mem
