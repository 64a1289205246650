// Admission proofs: each moves the tenant's standing on by one billing epoch, fenced by the epoch
// the caller read, and files its audit entry with it.
#include <string>

#include <gtest/gtest.h>

#include "corveld-store/contract/instance_store.hpp"
#include "corveld-store/contract/tenancy_store.hpp"
#include "corveld-store/mem/state/control.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

using namespace std::chrono_literals;

// The same number gives the same id, which is how audit(n) and filed(n) come to speak of one
// entry.
Uuid id(uint8_t n) {
  return test_id(0xad, n);
}

// The payload carries the number too, so comparing whole entries tells one from another by content
// as well as by id.
AuditOutboxEntry audit(uint8_t n) {
  return {.id = id(n), .payload = record::Object{{"proof", int64_t{n}}}};
}

class Admission : public StoreTest {
 protected:
  // No standing is put for the tenant here; the first test relies on that.
  void SetUp() override {
    const Uuid silo = store.tenancy().create_silo({.name = "acme"}).value().id;
    tenant = store.tenancy().create_tenant(silo, {.name = "team"}).value().id;
  }

  // Copies the entry out of the inspect callback, as the state is reachable only inside it. An
  // empty result means that no entry was filed under that number.
  std::optional<AuditOutboxEntry> filed(uint8_t n) {
    std::optional<AuditOutboxEntry> entry;
    store.inspect([&](const Inner& inner) {
      const auto found = inner.control->audit_outbox.find(id(n));
      if (found != inner.control->audit_outbox.end()) entry = found->second;
    });
    return entry;
  }

  InstanceStore& instances = store.instances();
  Uuid tenant;
};

// The tenant has no stored standing, yet a proof must work from the default one that a read would
// give, and store the outcome.
TEST_F(Admission, AProofOnATenantWithoutAStandingStartsFromTheOneItReadsAs) {
  store.inspect([&](const Inner& inner) {
    ASSERT_EQ(inner.tenancy->tenant_standings.find(tenant), nullptr);
  });
  // The default standing is at epoch 0, so a caller expecting 1 is refused, and the refusal must
  // not store that default on the way.
  EXPECT_UNCHANGED(
      store,
      EXPECT_EQ(store_text(instances.apply_admission_proof(tenant, AdmissionProof::ManualApproval,
                                                           StandingActor::System{}, 1, audit(1))),
                "conflict: tenant " + tenant.to_string() +
                    " standing moved on: billing epoch is 0, not 1"));
  // The null epoch takes the fence out of play, so the error comes from the unknown tenant alone:
  // it must not be treated as one that merely lacks a standing.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(instances.apply_admission_proof(
                                        id(99), AdmissionProof::ManualApproval,
                                        StandingActor::System{}, std::nullopt, audit(1))),
                                    "not found"));

  // Moves the clock off the setup time, so that the updated_at check below can tell a fresh stamp
  // from an old one.
  clock.sleep(1h);
  const StandingActor actor = StandingActor::Operator{id(50)};
  const TenantStanding after =
      instances.apply_admission_proof(tenant, AdmissionProof::ManualApproval, actor, 0, audit(1))
          .value();
  EXPECT_EQ(after.billing_epoch, 1U);
  // The call proves manual approval alone; the email proof comes from the default standing and
  // must be kept.
  EXPECT_EQ(after.satisfied,
            (std::vector{AdmissionProof::EmailVerified, AdmissionProof::ManualApproval}));
  EXPECT_EQ(after.updated_by, actor);
  EXPECT_EQ(after.updated_at, clock.now());
  // The returned standing has to be the stored one, not just a computed answer.
  EXPECT_EQ(store.tenancy().get_tenant_standing(tenant).value(), after);
  EXPECT_EQ(filed(1), audit(1));
}

TEST_F(Admission, AProofPromotesAPendingTenantAndAStaleEpochIsRefused) {
  store.tenancy()
      .put_tenant_standing(tenant, StandingStatus::Pending, AdmissionRequirement::Payment,
                           "awaiting payment", std::nullopt, StandingActor::System{}, std::nullopt,
                           audit(1))
      .value();  // epoch 1

  // An email proof does not meet the payment requirement; the tenant stays pending.
  const TenantStanding emailed =
      instances
          .apply_admission_proof(tenant, AdmissionProof::EmailVerified, StandingActor::System{},
                                 std::nullopt, audit(2))
          .value();
  // The status stays but the epoch still moves from 1 to 2, so a caller that read epoch 1 is now
  // out of date.
  EXPECT_EQ(emailed.status, StandingStatus::Pending);
  EXPECT_EQ(emailed.billing_epoch, 2U);

  // A billing event replayed with the epoch it was read under is refused, its entry not filed.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(instances.apply_admission_proof(
                                        tenant, AdmissionProof::PaymentMethodVerified,
                                        StandingActor::System{}, 1, audit(3))),
                                    "conflict: tenant " + tenant.to_string() +
                                        " standing moved on: billing epoch is 2, not 1"));
  // The audit entry must not outlive the refused proof it describes.
  EXPECT_EQ(filed(3), std::nullopt);

  clock.sleep(1h);
  const TenantStanding paid =
      instances
          .apply_admission_proof(tenant, AdmissionProof::PaymentMethodVerified,
                                 StandingActor::System{}, 2, audit(3))
          .value();
  // Payment was the open requirement, so this proof activates the tenant, restarts status_since
  // and clears the "awaiting payment" reason.
  EXPECT_EQ(paid.status, StandingStatus::Active);
  EXPECT_EQ(paid.status_since, clock.now());
  EXPECT_EQ(paid.reason, std::nullopt);
  EXPECT_EQ(paid.billing_epoch, 3U);
  // The same entry that was refused above is filed now, with the proof that was accepted.
  EXPECT_EQ(filed(3), audit(3));
}

}  // namespace
}  // namespace corvel::store::mem
