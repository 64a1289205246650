/*
 * Checks the billing settings a silo keeps: its connection, the reset of provider state, the
 * policy for incomplete hours and the tenant exemptions. The tests go through the public store
 * calls and compare whole records where they can, so an unexpected change in another field fails
 * too. Several also compare the billing revision before and after a call, to see whether the call
 * moved it. State that the calls can't easily reach is seeded directly into the store.
 */
#include <limits>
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

class BillingConnections : public BillingTest {
 protected:
  BillingSecret key(std::string text) { return BillingSecret{Secret{std::move(text)}}; }
  // Keeps the first 16 characters of the revision at a fixed hour. Comparing two stamps tells
  // whether the calls between them moved that part.
  std::string stamp() { return revision(hour(0)).substr(0, 16); }
  const Uuid silo = id(1);
};

TEST_F(BillingConnections, PatchesRaiseTheGenerationAndDropTheTest) {
  const Time created = clock.now();
  const BillingConnection made =
      billing().patch_billing_connection(silo, "https://b.example", key("k1"), created).value();
  // The fields not named here keep their defaults, so the comparison also proves that a new
  // connection has no test result yet.
  EXPECT_EQ(made, (BillingConnection{.endpoint = "https://b.example",
                                     .created_at = created,
                                     .updated_at = created,
                                     .credential_updated_at = created}));
  EXPECT_EQ(billing().resolve_billing_connection(silo).value()->credential.api_key.key.expose(),
            "k1");
  EXPECT_EQ(billing().get_billing_connection(id(9)).value(), std::nullopt);
  EXPECT_EQ(billing().resolve_billing_connection(id(9)).value(), std::nullopt);

  // A test result names the generation it was run against. The new connection is at 1, so a result
  // for 1 is recorded and one for 2 is refused.
  const BillingConnectionTest probe{.status = BillingTestStatus::Succeeded,
                                    .configuration_generation = 1};
  EXPECT_TRUE(billing().record_billing_connection_test(silo, probe).value());
  EXPECT_FALSE(
      billing().record_billing_connection_test(silo, {.configuration_generation = 2}).value());

  // The same endpoint without a key is a patch; only a key moves the credential's time.
  clock.sleep(1min);
  const BillingConnection same =
      billing()
          .patch_billing_connection(silo, "https://b.example", std::nullopt, clock.now())
          .value();
  // The second patch moves the generation from 1 to 2 although the endpoint is the same, and the
  // recorded test is dropped with it.
  EXPECT_EQ(same.configuration_generation, 2u);
  EXPECT_EQ(same.credential_updated_at, created);
  EXPECT_EQ(same.updated_at, clock.now());
  EXPECT_EQ(same.last_test, std::nullopt);
  // The probe that was accepted before is now refused: it was run against generation 1, and must
  // not vouch for the configuration at 2.
  EXPECT_FALSE(billing().record_billing_connection_test(silo, probe).value());
  const BillingConnection moved =
      billing().patch_billing_connection(silo, "https://c.example", key("k2"), clock.now()).value();
  EXPECT_EQ(moved.endpoint, "https://c.example");
  EXPECT_EQ(moved.credential_updated_at, clock.now());
  EXPECT_EQ(billing().resolve_billing_connection(silo).value()->credential.api_key.key.expose(),
            "k2");

  // Enabling keeps the generation and the test; the key is never in the connection's debug form.
  ASSERT_TRUE(billing().record_billing_connection_test(silo, {.configuration_generation = 3}));
  // Time must pass here, or `updated_at` would equal the time of the last patch and the check
  // below would hold even if enabling left it alone.
  clock.sleep(1min);
  const BillingConnection enabled =
      billing().set_billing_connection_enabled(silo, true, clock.now()).value();
  EXPECT_TRUE(enabled.enabled);
  EXPECT_EQ(enabled.updated_at, clock.now());
  EXPECT_EQ(enabled.configuration_generation, 3u);
  EXPECT_TRUE(enabled.last_test.has_value());

  // Patching up to the largest generation is out of reach, so it is seeded. The next patch must
  // stay there; wrapping to 0 would let old generations come round again.
  store.seed([&](Inner& inner) {
    inner.tenancy->billing_connections.in_place().at(silo).configuration_generation =
        std::numeric_limits<uint64_t>::max();
  });
  EXPECT_EQ(billing()
                .patch_billing_connection(silo, std::nullopt, key("k3"), clock.now())
                .value()
                .configuration_generation,
            std::numeric_limits<uint64_t>::max());
}

// The reset forgets the catalog state and the tenants' customers, and nothing else; it is held
// back by delivery or finalization unless forced, and moves the revision stamp whatever happens.
TEST_F(BillingConnections, TheProviderResetForgetsOnlyTheServicesIdentifiers) {
  TenancyStore& tenancy = store.tenancy();
  const Silo own = tenancy.create_silo({.name = "s"}).value();
  const Silo other = tenancy.create_silo({.name = "o"}).value();
  const AuditOutboxEntry audit{.id = id(40), .payload = {}};
  const Tenant bound = tenancy.create_tenant(own.id, {.name = "bound"}).value();
  const Tenant unbound = tenancy.create_tenant(own.id, {.name = "unbound"}).value();
  const Tenant elsewhere = tenancy.create_tenant(other.id, {.name = "elsewhere"}).value();
  // Two tenants are bound, one in each silo, while the third has a standing but no binding. A
  // count of 1 from the reset therefore shows that it skips both the other silo and the unbound
  // tenant.
  for (const Tenant& t : {bound, elsewhere}) {
    ASSERT_TRUE(tenancy.set_tenant_billing_binding(t.id, "cus", std::nullopt, std::nullopt, audit));
  }
  ASSERT_TRUE(tenancy.put_tenant_standing(
      unbound.id, StandingStatus::Active, AdmissionRequirement::EmailOnly, std::nullopt,
      std::nullopt, StandingActor::System{}, std::nullopt, audit));
  const TenantStanding before = tenancy.get_tenant_standing(bound.id).value();
  ASSERT_TRUE(billing().put_billing_catalog_state(
      own.id, {.binding = BillingCatalogBinding{.manifest_digest = "m1"}}));
  ASSERT_TRUE(
      billing().patch_billing_connection(own.id, "https://b.example", key("k"), clock.now()));
  // Delivery and finalization both start enabled, so the two refusals can be seen one after the
  // other: delivery is reported first, finalization once delivery is off.
  ASSERT_TRUE(billing().set_billing_connection_enabled(own.id, true, clock.now()));
  ASSERT_TRUE(billing().put_billing_export_config({.silo_id = own.id, .enabled = true}));
  const StandingActor actor = StandingActor::Operator{id(77)};

  std::string moved = stamp();
  // Even a reset of an unknown silo, which fails with "not found", has to move the stamp.
  EXPECT_EQ(store_text(billing().reset_billing_provider_state(id(99), false, actor, hour(9))),
            "not found");
  EXPECT_NE(stamp(), moved);
  EXPECT_EQ(store_text(billing().reset_billing_provider_state(own.id, false, actor, hour(9))),
            "conflict: billing delivery is enabled; disable it or retry with force");
  ASSERT_TRUE(billing().set_billing_connection_enabled(own.id, false, clock.now()));
  // Taken again after delivery is disabled, so that the difference seen below comes from the
  // refused reset and not from the switch.
  moved = stamp();
  EXPECT_EQ(store_text(billing().reset_billing_provider_state(own.id, false, actor, hour(9))),
            "conflict: billing export finalization is enabled; disable it or retry with force");
  EXPECT_NE(stamp(), moved);
  // A refused reset leaves the catalog state and the tenant's standing as they were, though the
  // stamp moved.
  EXPECT_EQ(billing().get_billing_catalog_state(own.id).value()->binding->manifest_digest, "m1");
  EXPECT_EQ(tenancy.get_tenant_standing(bound.id).value(), before);

  // Delivery is already off, so what `force` overrides here is the finalization that is still
  // enabled.
  const auto reset = billing().reset_billing_provider_state(own.id, true, actor, hour(9)).value();
  EXPECT_EQ(reset, (BillingProviderStateReset{.catalog_cleared = true,
                                              .tenant_bindings_cleared = 1,
                                              .previous_manifest_digest = "m1"}));
  // The expected standing is built from the earlier one: binding gone, epoch up by one, time and
  // actor from the reset. Comparing the whole record shows that the rest is kept.
  TenantStanding after = before;
  after.billing.reset();
  after.billing_epoch += 1;
  after.updated_at = hour(9);
  after.updated_by = actor;
  EXPECT_EQ(tenancy.get_tenant_standing(bound.id).value(), after);
  EXPECT_TRUE(tenancy.get_tenant_standing(elsewhere.id).value().billing.has_value());
  EXPECT_EQ(billing().get_billing_catalog_state(own.id).value(), std::nullopt);
  // The export settings and the connection with its key outlive the reset.
  EXPECT_TRUE(billing().get_billing_export_config(own.id).value()->enabled);
  EXPECT_TRUE(billing().resolve_billing_connection(own.id).value().has_value());
  // Finalization is still enabled, yet this unforced reset succeeds: with nothing left to clear,
  // it returns the empty result instead of a conflict.
  EXPECT_EQ(billing().reset_billing_provider_state(own.id, false, actor, hour(9)).value(),
            BillingProviderStateReset{});
}

TEST_F(BillingConnections, TheIncompletePolicyTakesTwoThroughSevenHundredTwentyHours) {
  // The starting policy of 0 hours differs from each value tried below, so an accepted one is a
  // real change and can show in the stamp.
  ASSERT_TRUE(billing().put_billing_export_config(
      {.silo_id = silo,
       .enabled = true,
       .finalization_cursor = hour(4),
       .incomplete_policy = IncompleteBillingPolicy::FinalizeObservedAfter{0}}));
  // Both edges from both sides: 1 and 721 lie just outside the range, 2 and 720 just inside.
  for (uint32_t hours : {1u, 2u, 720u, 721u}) {
    const std::string before = stamp();
    const auto set = billing().set_billing_incomplete_policy(
        silo, IncompleteBillingPolicy::FinalizeObservedAfter{hours}, hour(8));
    const bool accepted = hours == 2 || hours == 720;
    EXPECT_EQ(set.has_value(), accepted) << hours;
    // The stamp must move exactly when the policy is accepted; a refused value leaves it alone.
    EXPECT_EQ(stamp() != before, accepted) << hours;
  }
  const auto held =
      billing()
          .set_billing_incomplete_policy(silo, IncompleteBillingPolicy::Hold{}, hour(9))
          .value();
  EXPECT_TRUE(held.incomplete_policy.is<IncompleteBillingPolicy::Hold>());
  EXPECT_EQ(held.updated_at, hour(9));
  // Setting the policy leaves the rest of the export settings in place, including how far
  // finalization has come.
  EXPECT_EQ(held.finalization_cursor, hour(4));
  EXPECT_TRUE(held.enabled);
}

TEST_F(BillingConnections, ExemptionsAreFiledWithTheirAuditEntries) {
  TenancyStore& tenancy = store.tenancy();
  const Silo own = tenancy.create_silo({.name = "s"}).value();
  const Tenant a = tenancy.create_tenant(own.id, {.name = "a"}).value();
  const Tenant b = tenancy.create_tenant(own.id, {.name = "b"}).value();
  // Counted after the silos and tenants are made, so the later sums cover just the exemption
  // calls.
  const size_t filed = audit_entries();
  const BillingExemption first{.silo_id = own.id, .tenant_id = a.id, .reason = "first"};
  // A put returns the exemption it replaced: none the first time, then the one with reason
  // "first".
  EXPECT_EQ(billing().put_billing_exemption(first, {.id = id(41)}).value(), std::nullopt);
  EXPECT_EQ(billing()
                .put_billing_exemption({.silo_id = own.id, .tenant_id = a.id, .reason = "second"},
                                       {.id = id(42)})
                .value(),
            first);
  ASSERT_TRUE(
      billing().put_billing_exemption({.silo_id = own.id, .tenant_id = b.id}, {.id = id(43)}));
  // Another silo's exemption of the same tenant sorts beside them and is not listed.
  ASSERT_TRUE(
      billing().put_billing_exemption({.silo_id = id(0), .tenant_id = b.id}, {.id = id(44)}));
  // Four puts, four entries: the replacement and the other silo's exemption count as well.
  EXPECT_EQ(audit_entries(), filed + 4);
  const auto listed = billing().list_billing_exemptions(own.id).value();
  ASSERT_EQ(listed.size(), 2u);
  // The tenant ids come from the store, so the test can't know which tenant is first; it checks
  // just that the list ascends.
  EXPECT_EQ(listed[0].tenant_id < listed[1].tenant_id, true);

  // Deleting an exemption that doesn't exist returns nothing and files no audit entry, so the
  // count stays at four until a real one goes.
  EXPECT_EQ(billing().delete_billing_exemption(own.id, id(99), {.id = id(45)}).value(),
            std::nullopt);
  EXPECT_EQ(audit_entries(), filed + 4);
  EXPECT_EQ(billing().delete_billing_exemption(own.id, a.id, {.id = id(46)}).value()->reason,
            "second");
  EXPECT_EQ(audit_entries(), filed + 5);
  EXPECT_EQ(billing().get_billing_exemption(own.id, a.id).value(), std::nullopt);
}

}  // namespace
}  // namespace corvel::store::mem
