// Usage totals and the payment flow's standing changes: clamped arithmetic, stored forms, and
// every refusal of a change with the standing it leaves.
#include "corveld-store/ledger/standing_change.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveld-store/ledger/usage.hpp"

namespace corvel::store {
namespace {

TEST(Usage, ApplyClampsEachFieldOnItsOwn) {
  // Each field meets a different edge: 2^63 less 2^63 gives 0, 3 less 5 stops at 0, the maximum
  // plus 1 stays there, and 2^63 + 1 less 2^63 leaves 1. Taking away `INT64_MIN` must therefore
  // work without negating it as a signed number.
  UsageTotals totals{.instance_count = 9'223'372'036'854'775'808u,
                     .cpu = 3,
                     .memory_bytes = UINT64_MAX,
                     .disk_bytes = 9'223'372'036'854'775'809u};
  totals.apply({.instance_count = INT64_MIN,
                .cpu = -5,
                .memory_bytes = 1,
                .disk_bytes = INT64_MIN,
                .ssh_relays = 2});
  EXPECT_EQ(totals.instance_count, 0);
  EXPECT_EQ(totals.cpu, 0);
  EXPECT_EQ(totals.memory_bytes, UINT64_MAX);
  EXPECT_EQ(totals.disk_bytes, 1);
  EXPECT_EQ(totals.ssh_relays, 2);

  // The extra parentheses keep the comma inside the braces from splitting the macro's argument.
  // The -4 does not cancel the +1, and a pure decrease is neither an increase nor zero.
  EXPECT_TRUE((UsageDelta{.cpu = -4, .memory_bytes = 1}.has_increase()));
  EXPECT_FALSE((UsageDelta{.cpu = -4, .memory_bytes = 1}.is_zero()));
  EXPECT_FALSE((UsageDelta{.cpu = -4}.has_increase()));
  EXPECT_FALSE((UsageDelta{.cpu = -4}.is_zero()));
  EXPECT_TRUE(UsageDelta{}.is_zero());
  EXPECT_FALSE(UsageDelta{}.has_increase());
}

TEST(Usage, StoredRecordsOfVersionOneStillRead) {
  // Carries the four original counters and no `accounting_version`. It reads as version 1, so it
  // is uncertified even though `reconciled_at` is set, and writing it back spells out the other
  // eight counters as zeros.
  const std::string v1 =
      R"({"tenant_id":"00000000-0000-0000-0000-000000000001","project_id":"00000000-0000-0000-0000-000000000002",)"
      R"("generation":4,"reconciled_at":"2026-01-01T00:00:00Z","updated_at":"2026-01-01T00:00:00Z",)"
      R"("instance_count":1,"cpu":2,"memory_bytes":3,"disk_bytes":4})";
  auto project = record::from_json<ProjectUsage>(v1);
  ASSERT_TRUE(project) << project.error().message();
  EXPECT_EQ(project->accounting_version, 1);
  EXPECT_EQ(project->totals.cpu, 2);
  EXPECT_EQ(project->totals.sandboxes, 0);
  EXPECT_FALSE(project->is_certified());
  EXPECT_TRUE(record::to_json(*project).ends_with(R"("disk_bytes":4,"projects":0,"nat_gateways":0,)"
                                                  R"("load_balancers":0,"filesystems":0,)"
                                                  R"("filesystem_bytes":0,"external_ips":0,)"
                                                  R"("sandboxes":0,"ssh_relays":0})"));
  // A tenant record has no default for the version, so the same text is refused rather than taken
  // as version 1.
  EXPECT_EQ(record::from_json<TenantUsage>(v1).error().message(),
            "missing field `accounting_version` at line 1 column 253");
  // An array is judged by its element count, so an empty one reports its length instead of a
  // missing field.
  EXPECT_EQ(record::from_json<UsageTotals>("[]").error().message(),
            "invalid length 0, expected struct UsageTotals with 12 elements at line 1 column 2");
}

const Time T0 = Time::from_unix(1'767'225'600);
// Passed in as the current time, so the edges below can be set to the nanosecond.
const Time NOW = T0 + std::chrono::hours(10);
const Uuid TOKEN = *Uuid::parse_hyphenated("2d9faebc-3f4a-4c5d-8e6f-7a8b9cadbe2f");
const Uuid OTHER = *Uuid::parse_hyphenated("3eafbfcd-4a5b-4d6e-9f7a-8b9cadbecf3a");

// Builds a trial that lapses exactly at `NOW`, with a billing customer but no checkout. Passing
// `std::nullopt` removes the binding. The operator as last actor lets a test see whether a change
// replaces it with the system.
TenantStanding trial(std::optional<BillingBinding> billing = BillingBinding{
                         .provider_customer_id = "cus", .linked_at = T0}) {
  auto s = TenantStanding::default_for(
      *Uuid::parse_hyphenated("0b7e8c9a-1d2f-4a3b-8c4d-5e6f7a8b9c0d"), T0);
  s.status = StandingStatus::Trial;
  s.admission = AdmissionRequirement::EmailOnly;
  s.expires_at = NOW;
  s.updated_by = StandingActor::Operator{TOKEN};
  s.billing = std::move(billing);
  return s;
}

TEST(StandingChanges, EachChangeRefusesInItsOrderAndRaisesTheEpochOnce) {
  using C = StandingChange;
  // Edits a fresh trial each time, so no case inherits another's changes.
  auto with = [](auto edit) {
    auto s = trial();
    edit(s);
    return s;
  };
  auto claimed_at = [&](Time at, Uuid token = TOKEN) {
    return with([=](TenantStanding& s) { s.billing->checkout_claim = CheckoutClaim{token, at}; });
  };
  const auto open = with([](TenantStanding& s) { s.billing->checkout_session_id = "cs_1"; });
  const auto credited = with([](TenantStanding& s) {
    s.billing->checkout_session_id = "cs_1";
    s.billing->credited_checkout_session_id = "cs_1";
  });
  // Has a settled payment but no credited session id. The proof alone must block a second credit.
  const auto paid_before = with([](TenantStanding& s) {
    s.billing->checkout_session_id = "cs_1";
    s.satisfied.push_back(AdmissionProof::PaymentSettled);
  });
  // One nanosecond short of lapsing; the plain trial, which expires at `NOW` itself, counts as
  // lapsed.
  const auto lapsed_later = with([](TenantStanding& s) { s.expires_at = NOW + 1ns; });
  const auto active = with([](TenantStanding& s) { s.status = StandingStatus::Active; });

  const std::string refused =
      "conflict: tenant 0b7e8c9a-1d2f-4a3b-8c4d-5e6f7a8b9c0d standing change refused: ";
  // An empty refusal means the change must succeed. A claim made 59 s ago blocks a new 60 s claim,
  // even under the same token, while one made 60 s ago gives way. Recording checks the token and
  // not the age, so a claim ten hours old still records. Expiry is refused by a claim newer than
  // its third argument: `NOW - 1s` blocks against `NOW - 2s`, but a claim at exactly `NOW - 2s`
  // does not.
  const struct {
    TenantStanding standing;
    StandingChange change;
    std::string refusal;
  } cases[] = {
      {trial(std::nullopt), {C::CreditCheckout{"cs_1"}}, "no billing binding"},
      {trial(), {C::CreditCheckout{"cs_1"}}, "the checkout session moved"},
      {credited, {C::CreditCheckout{"cs_1"}}, "the checkout session was already credited"},
      {paid_before, {C::CreditCheckout{"cs_1"}}, "the checkout session was already credited"},
      {open, {C::CreditCheckout{"cs_1"}}, ""},
      {active, {C::ClaimCheckout{{}, TOKEN, 60s}}, "a payment would not convert this tenant"},
      {trial(std::nullopt), {C::ClaimCheckout{{}, TOKEN, 60s}}, "no billing customer on record"},
      {open, {C::ClaimCheckout{{}, TOKEN, 60s}}, "the checkout session moved"},
      {trial(), {C::ClaimCheckout{"cs_1", TOKEN, 60s}}, "the checkout session moved"},
      {claimed_at(NOW - 59s, OTHER),
       {C::ClaimCheckout{{}, TOKEN, 60s}},
       "another run is opening a checkout"},
      {claimed_at(NOW - 59s),
       {C::ClaimCheckout{{}, TOKEN, 60s}},
       "another run is opening a checkout"},
      {claimed_at(NOW - 60s, OTHER), {C::ClaimCheckout{{}, TOKEN, 60s}}, ""},
      {trial(std::nullopt), {C::RecordCheckout{"cs_2", TOKEN}}, "no billing binding"},
      {trial(), {C::RecordCheckout{"cs_2", TOKEN}}, "the checkout claim was lost"},
      {claimed_at(T0, OTHER), {C::RecordCheckout{"cs_2", TOKEN}}, "the checkout claim was lost"},
      {claimed_at(T0), {C::RecordCheckout{{}, TOKEN}}, ""},
      {claimed_at(T0), {C::RecordCheckout{"cs_2", TOKEN}}, ""},
      {with([](TenantStanding& s) {
         // The token matches, so the claim check passes and the refusal comes from the session
         // already being credited.
         s.billing->checkout_claim = CheckoutClaim{TOKEN, T0};
         s.billing->credited_checkout_session_id = "cs_2";
       }),
       {C::RecordCheckout{"cs_2", TOKEN}},
       "the checkout session was already credited"},
      {active, {C::ExpireTrial{"lapsed", {}, {}}}, "not on a trial"},
      {claimed_at(NOW - 1s),
       {C::ExpireTrial{"lapsed", {}, NOW - 2s}},
       "a checkout is being opened"},
      {claimed_at(NOW - 2s), {C::ExpireTrial{"lapsed", NOW + 24h, NOW - 2s}}, ""},
      {lapsed_later, {C::ExpireTrial{"lapsed", {}, {}}}, "the trial has not lapsed"},
      {with(
           [](TenantStanding& s) { s.satisfied.push_back(AdmissionProof::PaymentMethodVerified); }),
       {C::ExpireTrial{"lapsed", {}, {}}},
       "a payment proof is on file"},
      {trial(std::nullopt), {C::ExpireTrial{"lapsed", NOW + 24h, NOW}}, ""},
  };
  for (const auto& c : cases) {
    const auto before = record::to_json(c.standing);
    auto after = apply_standing_change(c.standing, c.change, NOW);
    if (!c.refusal.empty()) {
      // If a change that should be refused succeeds, the resulting standing is printed in place of
      // the error.
      EXPECT_EQ(after ? record::to_json(*after) : after.error().message(), refused + c.refusal);
      continue;
    }
    ASSERT_TRUE(after) << after.error().message();
    EXPECT_EQ(after->billing_epoch, c.standing.billing_epoch + 1);
    EXPECT_EQ(after->updated_at, NOW);
    // A change recognises its own result at the same instant, which lets a repeat be told from a
    // new change. One nanosecond later it no longer matches.
    EXPECT_TRUE(already_applied(*after, c.change, NOW)) << record::to_json(*after);
    EXPECT_FALSE(already_applied(*after, c.change, NOW + 1ns));
    // The input standing must come through untouched; the change is made on a separate result.
    EXPECT_EQ(record::to_json(c.standing), before);
  }
}

TEST(StandingChanges, WhatEachChangeLeaves) {
  using C = StandingChange;
  auto open = trial();
  open.billing->checkout_session_id = "cs_1";
  // An older credited session does not block crediting `cs_1`; its id is replaced.
  open.billing->credited_checkout_session_id = "cs_0";
  // Crediting turns the trial active, adds a payment method proof and makes the system the last
  // actor.
  const auto credited = *apply_standing_change(open, {C::CreditCheckout{"cs_1"}}, NOW);
  EXPECT_EQ(credited.status, StandingStatus::Active);
  EXPECT_EQ(credited.satisfied.back(), AdmissionProof::PaymentMethodVerified);
  EXPECT_EQ(credited.billing->credited_checkout_session_id, "cs_1");
  EXPECT_TRUE(credited.updated_by.is<StandingActor::System>());

  const auto claimed = *apply_standing_change(trial(), {C::ClaimCheckout{{}, TOKEN, 60s}}, NOW);
  EXPECT_EQ(
      record::to_json(claimed.billing->checkout_claim),
      R"({"token":"2d9faebc-3f4a-4c5d-8e6f-7a8b9cadbe2f","claimed_at":"2026-01-01T10:00:00Z"})");
  EXPECT_TRUE(claimed.updated_by.is<StandingActor::Operator>()) << "the actor stays";
  // Recording with no session id gives up the claim and leaves no checkout session behind.
  const auto recorded = *apply_standing_change(claimed, {C::RecordCheckout{{}, TOKEN}}, NOW);
  EXPECT_FALSE(recorded.billing->checkout_claim);
  EXPECT_EQ(recorded.billing->checkout_session_id, std::nullopt);

  // The expired standing takes the given reason, and its expiry moves to the new time, 24 hours
  // on.
  const auto expired =
      *apply_standing_change(trial(), {C::ExpireTrial{"lapsed", NOW + 24h, {}}}, NOW);
  EXPECT_EQ(expired.status, StandingStatus::Expired);
  EXPECT_EQ(expired.reason, "lapsed");
  EXPECT_EQ(expired.expires_at, NOW + 24h);
  // Expiry adds no payment proof, so there is no legacy credit. A settled payment with no credited
  // session id does count as one.
  EXPECT_FALSE(legacy_credit(expired));
  auto paid = trial();
  paid.satisfied.push_back(AdmissionProof::PaymentSettled);
  EXPECT_TRUE(legacy_credit(paid));
}

}  // namespace
}  // namespace corvel::store
