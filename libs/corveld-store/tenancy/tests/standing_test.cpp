// Tenant standings: every status a transition or proof leads to, the epoch and billable_from it
// leaves, and the billing binding's refusals.
#include "corveld-store/tenancy/standing.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {
namespace {

using enum StandingStatus;
using AR = AdmissionRequirement;
using AP = AdmissionProof;

// This instant is 2026-01-01T00:00:00Z, as the JSON of the default standing below spells out. NOW
// lies five hours later, so a timestamp that a call moved reads 05:00 and one it kept reads 00:00.
const Time T0 = Time::from_unix(1'767'225'600);
const Time NOW = T0 + std::chrono::hours(5);
const Uuid TENANT = *Uuid::parse_hyphenated("0b7e8c9a-1d2f-4a3b-8c4d-5e6f7a8b9c0d");

// Builds the starting point for the table tests on top of the default standing. Reason, deadline
// and epoch get values that differ from the defaults, so that a test can tell a field that was
// cleared or advanced from one that was never set. The fields not assigned here keep their
// defaults, notably a null billable_from and the system actor, and the tests below rely on both.
TenantStanding standing(StandingStatus status, AR admission, std::vector<AP> proofs = {}) {
  auto s = TenantStanding::default_for(TENANT, T0);
  s.status = status;
  s.admission = admission;
  s.satisfied = std::move(proofs);
  s.reason = "why";
  s.expires_at = T0 + std::chrono::hours(48);
  s.billing_epoch = 7;
  return s;
}

// Compares the whole serialized text, so a renamed, added or reordered field fails here even if
// its value is right.
TEST(Standing, DefaultIsActiveAndMeetsItsOwnRequirement) {
  const auto s = TenantStanding::default_for(TENANT, T0);
  EXPECT_EQ(record::to_json(s),
            R"({"tenant_id":"0b7e8c9a-1d2f-4a3b-8c4d-5e6f7a8b9c0d","status":"active",)"
            R"("admission":"email-only","satisfied":["email-verified"],"reason":null,)"
            R"("status_since":"2026-01-01T00:00:00Z","expires_at":null,"billable_from":null,)"
            R"("updated_at":"2026-01-01T00:00:00Z","updated_by":{"kind":"system"},)"
            R"("billing_epoch":0,"billing":null})");
  EXPECT_TRUE(is_met_by(s.admission, s.satisfied));
}

// Proofs do not stand in for one another: a settled payment does not meet an email-only
// requirement. Payment is the one requirement here with two alternatives, a settled payment or a
// verified payment method. An unknown requirement stays unmet whatever is on file, and so does a
// known one with an empty list.
TEST(Standing, RequirementsAreMetOnlyByTheirProofs) {
  const struct {
    AR requirement;
    std::vector<AP> proofs;
    bool met;
  } cases[] = {
      {AR::EmailOnly, {AP::EmailVerified}, true},
      {AR::EmailOnly, {AP::PaymentSettled, AP::ManualApproval}, false},
      {AR::Payment, {AP::PaymentSettled}, true},
      {AR::Payment, {AP::PaymentMethodVerified}, true},
      {AR::Payment, {AP::EmailVerified, AP::ManualApproval}, false},
      {AR::ManualReview, {AP::ManualApproval}, true},
      {AR::ManualReview, {AP::PaymentSettled}, false},
      {AR::Unknown, {AP::EmailVerified, AP::PaymentSettled, AP::ManualApproval}, false},
      {AR::EmailOnly, {}, false},
      {AR::Payment, {AP::Unknown}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_met_by(c.requirement, c.proofs), c.met);
}

// In these rows billable_from is set when the move starts in Trial, Pending or Expired and ends
// outside those three. Pending to Trial therefore leaves it null, while Trial to Suspended and
// Pending to Unknown set it. Trial to Trial shows that an unchanged status keeps status_since at
// T0 although the epoch still goes from 7 to 8.
TEST(Standing, NextStampsEveryTransitionAndMovesBillableFromOutOfNeverBilled) {
  const struct {
    StandingStatus from, to;
    bool status_since_moves, billable_from_set;
  } cases[] = {
      {Trial, Active, true, true},   {Trial, Suspended, true, true}, {Pending, Trial, true, false},
      {Active, Grace, true, false},  {Grace, Active, true, false},   {Trial, Trial, false, false},
      {Expired, Closed, true, true}, {Pending, Unknown, true, true}, {Active, Expired, true, false},
  };
  for (const auto& c : cases) {
    // The email proof meets neither the payment requirement before the move nor the manual review
    // after it. The requested status is taken all the same, so next() does not judge admission,
    // and it carries the proofs over untouched.
    const auto before = standing(c.from, AR::Payment, {AP::EmailVerified});
    const auto after = before.next(c.to, AR::ManualReview, std::nullopt, std::nullopt,
                                   StandingActor::Operator{TENANT}, NOW);
    SCOPED_TRACE(fmt::format("{} -> {}", c.from, c.to));
    EXPECT_EQ(after.status, c.to);
    EXPECT_EQ(after.admission, AR::ManualReview);
    EXPECT_EQ(after.status_since, c.status_since_moves ? NOW : T0);
    // The starting value is null, so the null expected in the other rows means that nothing was
    // stamped.
    EXPECT_EQ(after.billable_from, c.billable_from_set ? std::optional(NOW) : std::nullopt);
    EXPECT_EQ(after.reason, std::nullopt);
    EXPECT_EQ(after.expires_at, std::nullopt) << "a stale deadline is never carried over";
    EXPECT_EQ(after.updated_at, NOW);
    EXPECT_TRUE(after.updated_by.is<StandingActor::Operator>());
    EXPECT_EQ(after.billing_epoch, 8);
    EXPECT_EQ(after.satisfied, before.satisfied);
  }
  // An earlier billable_from stays when the move does not leave a never-billed status.
  auto billed = standing(Active, AR::Payment);
  // T0 differs from the NOW passed to the call, so a billable_from that was stamped again would
  // show up as a later time.
  billed.billable_from = T0;
  EXPECT_EQ(
      billed.next(Grace, AR::Payment, "late", NOW, StandingActor::System{}, NOW).billable_from, T0);
}

// Promotion to Active happens here from Trial, Pending, Expired and Grace, and only once the
// requirement is met with the new proof counted in. Trial asks for more: under email-only the
// email proof leaves it in Trial, and a settled payment on top of that proof promotes it.
// Suspended and Restricted stay put even when a payment meets their requirement, so a proof alone
// does not lift them.
TEST(Standing, AdvanceRecordsTheProofAndPromotesWhereItCompletesTheAdmission) {
  const struct {
    StandingStatus from;
    AR admission;
    std::vector<AP> on_file;
    AP proof;
    StandingStatus to;
    bool billable_from_set;
  } cases[] = {
      {Expired, AR::Payment, {}, AP::PaymentMethodVerified, Active, true},
      {Grace, AR::Payment, {}, AP::PaymentSettled, Active, false},
      {Trial, AR::EmailOnly, {}, AP::EmailVerified, Trial, false},
      {Trial, AR::EmailOnly, {AP::EmailVerified}, AP::PaymentSettled, Active, true},
      {Trial, AR::Payment, {}, AP::PaymentMethodVerified, Active, true},
      {Pending, AR::ManualReview, {}, AP::ManualApproval, Active, true},
      {Pending, AR::EmailOnly, {AP::EmailVerified}, AP::EmailVerified, Active, true},
      {Pending, AR::Payment, {}, AP::EmailVerified, Pending, false},
      {Suspended, AR::Payment, {}, AP::PaymentSettled, Suspended, false},
      {Restricted, AR::Payment, {}, AP::PaymentSettled, Restricted, false},
      {Unknown, AR::EmailOnly, {}, AP::EmailVerified, Unknown, false},
      {Pending, AR::Unknown, {}, AP::EmailVerified, Pending, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} under {} with {}", c.from, c.admission, c.proof));
    const auto before = standing(c.from, c.admission, c.on_file);
    const auto after = advance_standing(before, c.proof, StandingActor::System{}, NOW);
    EXPECT_EQ(after.status, c.to);
    EXPECT_EQ(std::ranges::count(after.satisfied, c.proof), 1) << "recorded once";
    // The negated count adds one only for a proof not yet on file. The Pending row that repeats
    // the email proof expects 1 + 0 = 1 entry, and the Trial row that adds a payment to an email
    // proof expects 1 + 1 = 2.
    EXPECT_EQ(after.satisfied.size(), c.on_file.size() + !std::ranges::count(c.on_file, c.proof));
    EXPECT_EQ(after.billing_epoch, 8) << "recording a proof is always a transition";
    EXPECT_EQ(after.updated_at, NOW);
    EXPECT_EQ(after.admission, c.admission);
    // A proof that does not promote must leave the reason "why", the 48-hour deadline and
    // status_since alone, although the epoch and updated_at advance. Only a change of status
    // clears the first two and restarts the third.
    const bool promoted = c.to != c.from;
    EXPECT_EQ(after.status_since, promoted ? NOW : T0);
    EXPECT_EQ(after.reason, promoted ? std::nullopt : before.reason);
    EXPECT_EQ(after.expires_at, promoted ? std::nullopt : before.expires_at);
    EXPECT_EQ(after.billable_from, c.billable_from_set ? std::optional(NOW) : std::nullopt);
  }
}

// Checkout opens from Trial, Pending or Expired, and only while a payment is the step still
// lacking. Pending under email-only stays shut because a payment would not meet that requirement,
// whereas Trial with its email proof on file opens. A payment proof already recorded shuts it too.
// Grace stays shut here even though the previous test promotes it on a settled payment.
TEST(Standing, CheckoutOpensOnlyWhereAPaymentWouldConvert) {
  const struct {
    StandingStatus status;
    AR admission;
    std::vector<AP> proofs;
    bool opens;
  } cases[] = {
      {Trial, AR::EmailOnly, {AP::EmailVerified}, true},
      {Expired, AR::Payment, {}, true},
      {Trial, AR::ManualReview, {}, false},
      {Trial, AR::Unknown, {}, false},
      {Pending, AR::Payment, {}, true},
      {Pending, AR::EmailOnly, {}, false},
      {Trial, AR::Payment, {AP::PaymentMethodVerified}, false},
      {Expired, AR::Payment, {AP::PaymentSettled}, false},
      {Grace, AR::Payment, {}, false},
      {Active, AR::Payment, {}, false},
      {Unknown, AR::Payment, {}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(standing(c.status, c.admission, c.proofs).may_open_checkout(), c.opens)
        << fmt::format("{} {}", c.status, c.admission);
}

// Folds both results of advance_billing into one string, so that a table row can expect either a
// refusal's message or the binding's JSON. A success also has to advance the epoch by one and keep
// the status, even when both arguments are absent and the binding stays "null".
std::string billing_outcome(const TenantStanding& start, std::optional<std::string> customer,
                            std::optional<std::string> session) {
  auto after = advance_billing(start, std::move(customer), std::move(session), NOW);
  if (!after) return after.error().message();
  EXPECT_EQ(after->billing_epoch, start.billing_epoch + 1);
  EXPECT_EQ(after->updated_at, NOW);
  EXPECT_EQ(after->status, start.status);
  return record::to_json(after->billing);
}

// The first link stamps linked_at with NOW; naming the same customer again keeps the old time and
// the session on record. Customer ids are compared exactly, so a different case or a leading space
// counts as a rebind. The rebind check comes before the credited-session check: the row with "
// cus_A" and the credited "cs_1" expects the rebind message.
TEST(Standing, BillingLinksOnceAndRefusesRebindsAndCreditedSessions) {
  const auto unbound = standing(Trial, AR::Payment);
  // The open session cs_2 and the credited session cs_1 differ on purpose. Passing cs_2 again is
  // accepted, cs_3 replaces it, and cs_1 is refused, while the credited id stays cs_1 throughout.
  auto bound = unbound;
  bound.billing = BillingBinding{.provider_customer_id = "cus_A",
                                 .linked_at = T0,
                                 .checkout_session_id = "cs_2",
                                 .credited_checkout_session_id = "cs_1"};
  const std::string tenant = "0b7e8c9a-1d2f-4a3b-8c4d-5e6f7a8b9c0d";
  const struct {
    const TenantStanding& start;
    std::optional<std::string> customer, session;
    std::string outcome;
  } cases[] = {
      {unbound,
       "cus_A",
       {},
       R"({"provider_customer_id":"cus_A","linked_at":"2026-01-01T05:00:00Z",)"
       R"("checkout_session_id":null,"credited_checkout_session_id":null,"checkout_claim":null})"},
      {unbound, "cus_A", "cs_9",
       R"({"provider_customer_id":"cus_A","linked_at":"2026-01-01T05:00:00Z",)"
       R"("checkout_session_id":"cs_9","credited_checkout_session_id":null,"checkout_claim":null})"},
      {unbound, {}, {}, "null"},
      {unbound,
       {},
       "cs_9",
       "conflict: tenant " + tenant +
           " has no billing customer on record to open a checkout session under"},
      {bound,
       "cus_A",
       {},
       R"({"provider_customer_id":"cus_A","linked_at":"2026-01-01T00:00:00Z",)"
       R"("checkout_session_id":"cs_2","credited_checkout_session_id":"cs_1","checkout_claim":null})"},
      {bound,
       "cus_a",
       {},
       "conflict: tenant " + tenant +
           " is already linked to billing customer cus_A, refusing to rebind to cus_a"},
      {bound, " cus_A", "cs_1",
       "conflict: tenant " + tenant +
           " is already linked to billing customer cus_A, refusing to rebind to  cus_A"},
      {bound,
       {},
       "cs_1",
       "conflict: tenant " + tenant + " checkout session cs_1 was already credited"},
      {bound,
       {},
       "cs_2",
       R"({"provider_customer_id":"cus_A","linked_at":"2026-01-01T00:00:00Z",)"
       R"("checkout_session_id":"cs_2","credited_checkout_session_id":"cs_1","checkout_claim":null})"},
      {bound,
       {},
       "cs_3",
       R"({"provider_customer_id":"cus_A","linked_at":"2026-01-01T00:00:00Z",)"
       R"("checkout_session_id":"cs_3","credited_checkout_session_id":"cs_1","checkout_claim":null})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(billing_outcome(c.start, c.customer, c.session), c.outcome)
        << c.customer.value_or("-") << " " << c.session.value_or("-");
}

// An actor kind that is not recognised reads as unknown and loses its id, so it is written back as
// the bare kind. The leniency ends there: a known kind without its id, or a value that is no
// object, is still an error.
TEST(Standing, ActorsOfANewerVersionReadAsUnknownAndTheStandingStaysReadable) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"kind":"operator","id":"0b7e8c9a-1d2f-4a3b-8c4d-5e6f7a8b9c0d"})",
       R"({"kind":"operator","id":"0b7e8c9a-1d2f-4a3b-8c4d-5e6f7a8b9c0d"})"},
      {R"({"kind":"robot","id":"0b7e8c9a-1d2f-4a3b-8c4d-5e6f7a8b9c0d"})", R"({"kind":"unknown"})"},
      {R"({"kind":"robot"})", R"({"kind":"unknown"})"},
      {R"({"kind":"saga"})", "missing field `id`"},
      {"3", "invalid type: integer `3`, expected adjacently tagged enum StandingActor"},
  };
  for (const auto& [json, expected] : cases) {
    auto actor = record::from_json<StandingActor>(json);
    // Checks for containment, so an error message may carry further text around the expected part.
    EXPECT_TRUE((actor ? record::to_json(*actor) : actor.error().message()).contains(expected))
        << json;
  }
  auto json = record::to_json(standing(Grace, AR::Payment));
  // The counts are the lengths of the quoted texts being replaced, 15 for "kind":"system" and 7
  // for "grace". If the serialized form stopped containing one of them, find would return npos and
  // replace would throw instead of leaving the JSON unchanged.
  json.replace(json.find(R"("kind":"system")"), 15, R"("kind":"auditor")");
  json.replace(json.find(R"("grace")"), 7, R"("probation")");
  auto read = record::from_json<TenantStanding>(json);
  // Has to be an ASSERT, because the lines after it dereference the result.
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_TRUE(read->updated_by.is<StandingActor::Unknown>());
  EXPECT_EQ(read->status, Unknown);
}

}  // namespace
}  // namespace corvel::store
