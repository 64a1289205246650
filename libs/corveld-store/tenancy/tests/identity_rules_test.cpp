// The rules under the identity and signup operations: which invites redeem, what removing a
// member takes, who may hold another API key, and which seed lists name an issuer twice.
#include <gtest/gtest.h>

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/tenancy/signup.hpp"
#include "corveld-store/tenancy/silo.hpp"
#include "corveld-store/tenancy/tenant.hpp"
#include "corveld-store/tenancy/users.hpp"

namespace corvel::store {
namespace {

// A and B stand for two different tenants or silos, as each test needs. NOW is the clock, and the
// live invite and request below expire one second after it.
const Uuid A = *Uuid::parse_hyphenated("0b7e8c9a-1d2f-4a3b-8c4d-5e6f7a8b9c0d");
const Uuid B = *Uuid::parse_hyphenated("1c8f9dab-2e3f-4b4c-9d5e-6f7a8b9cad1e");
const Time NOW = Time::from_unix(1'800'000'000);

// Turns an absent refusal into "none", so that allowed and refused cases compare as plain text,
// and a wrong refusal shows its message.
std::string text_of(const std::optional<Error>& error) {
  return error ? error->message() : "none";
}

TEST(SignupRules, AnInviteRedeemsOnlyWhileLiveUnspentAndForItsAddress) {
  const SignupInvite live{.issued_by = InviteIssuer::Operator{A},
                          .bound_email = " Ann@Example.com",
                          .max_redemptions = 1,
                          .expires_at = Time::from_unix(1'800'000'001)};
  // Copies the live invite and applies one edit, so each case that uses it differs from a
  // redeemable invite in a single field.
  auto with = [&](auto edit) {
    SignupInvite invite = live;
    edit(invite);
    return invite;
  };
  // The first case has stray spaces and capitals on the two sides, so it passes only if both
  // addresses are brought to one form. An invite whose expires_at equals the clock is already
  // expired.
  const struct {
    const char* what;
    SignupInvite invite;
    std::string email;
    bool redeems;
  } cases[] = {
      {"canonical forms match", live, "ann@example.com  ", true},
      {"another local part", live, "anne@example.com", false},
      {"expires at the clock", with([](auto& i) { i.expires_at = NOW; }), "ann@example.com", false},
      {"spent", with([](auto& i) { i.redeemed_count = 1; }), "ann@example.com", false},
      {"no redemptions", with([](auto& i) { i.max_redemptions = 0; }), "ann@example.com", false},
      {"revoked", with([](auto& i) { i.revoked_at = NOW; }), "ann@example.com", false},
      {"unknown issuer", with([](auto& i) { i.issued_by = InviteIssuer::Unknown{}; }),
       "ann@example.com", false},
      {"unbound", with([](auto& i) { i.bound_email.reset(); }), "anyone@else.org", true},
  };
  // The bindings are by value because redeem changes the invite and the table is const. A success
  // must raise the count by exactly one, and a refusal must leave it as it was.
  for (auto [what, invite, email, redeems] : cases) {
    const SignupInvite before = invite;
    EXPECT_EQ(invite.redeem(email, NOW), redeems) << what;
    EXPECT_EQ(invite.redeemed_count, before.redeemed_count + (redeems ? 1 : 0)) << what;
  }
}

TEST(SignupRules, ARotationNeedsTheSiloALiveRequestAndTheExactTokenHash) {
  // The generation starts at the largest uint64_t, where a plain increment would wrap to 0; the
  // last check in the loop demands that it stay there.
  const SignupRequest live{.silo_id = A,
                           .token_hash = "abcd",
                           .expires_at = Time::from_unix(1'800'000'001),
                           .generation = UINT64_MAX};
  const struct {
    Uuid silo;
    const char* token;
    Time now;
    bool rotates;
  } cases[] = {
      {A, "abcd", NOW, true},
      {B, "abcd", NOW, false},
      {A, "abce", NOW, false},
      {A, "abc", NOW, false},
      {A, "abcd", live.expires_at, false},
  };
  // "abce" differs in the last character and "abc" is a mere prefix, so neither may pass for
  // "abcd". The last case sets the clock to expires_at itself, which is too late. A refused
  // rotation must keep the old hash.
  for (const auto& [silo, token, now, rotates] : cases) {
    SignupRequest request = live;
    EXPECT_EQ(request.rotate(silo, token, "next", NOW, now), rotates) << token;
    EXPECT_EQ(request.token_hash, rotates ? "next" : "abcd");
    EXPECT_EQ(request.generation, UINT64_MAX);  // saturated
  }
}

TEST(MemberRules, RemovingAMemberTakesWhatItsRowAndTheSettledFlagSay) {
  const User member{.tenant_id = A}, elsewhere{.tenant_id = B}, alone{};
  EXPECT_EQ(member_row_of(&member, A), MemberRowOutcome::Unlinked);
  EXPECT_EQ(member_row_of(&elsewhere, A), MemberRowOutcome::OtherTenant);
  EXPECT_EQ(member_row_of(&alone, A), MemberRowOutcome::NoTenant);
  EXPECT_EQ(member_row_of(nullptr, A), MemberRowOutcome::Missing);

  // The Unlinked row has both flags set, and still revokes and records. The three Missing rows
  // show that the flag for an unlink on record counts only once the row is settled.
  const struct {
    MemberRowOutcome row;
    bool settled, on_record;
    bool revoke_keys, record_unlink;
  } cases[] = {
      {MemberRowOutcome::Unlinked, true, true, true, true},
      {MemberRowOutcome::NoTenant, false, false, false, false},
      {MemberRowOutcome::OtherTenant, false, false, false, false},
      {MemberRowOutcome::Missing, false, true, true, true},
      {MemberRowOutcome::Missing, true, false, false, true},
      {MemberRowOutcome::Missing, true, true, false, false},
  };
  for (const auto& c : cases) {
    const MemberRevocation plan = member_revocation(c.row, c.settled, c.on_record);
    EXPECT_EQ(plan.revoke_keys, c.revoke_keys) << static_cast<int>(c.row) << c.settled;
    EXPECT_EQ(plan.record_unlink, c.record_unlink) << static_cast<int>(c.row) << c.settled;
  }
}

TEST(MemberRules, OnlyAMemberIsCappedAndARemovedOneMustRejoinFirst) {
  const User member{.tenant_id = A}, operator_user{};
  const std::string removed =
      "conflict: this account was removed from its team, so no API key can be created for it";
  const std::string capped =
      "conflict: this account already holds 100 API keys, the most a team member may hold; "
      "delete one before creating another";
  // The arguments are the user, whether a removal is on record, and the number of keys held. A
  // member with 99 keys is below the limit of 100; with 150 it gets the cap message even though
  // the removal flag is set. Without a tenant 500 keys are no obstacle, but the flag refuses even
  // the first key, and a missing user is treated the same way.
  EXPECT_EQ(text_of(api_key_refusal(&member, false, 99)), "none");
  EXPECT_EQ(text_of(api_key_refusal(&member, true, 150)), capped);
  EXPECT_EQ(text_of(api_key_refusal(&operator_user, false, 500)), "none");
  EXPECT_EQ(text_of(api_key_refusal(&operator_user, true, 0)), removed);
  EXPECT_EQ(text_of(api_key_refusal(nullptr, true, 0)), removed);
  EXPECT_EQ(text_of(api_key_refusal(nullptr, false, 500)), "none");

  User again{.tenant_id = A, .federated = Federation{"https://idp", "s"}};
  const TenantUnlink from_a{.tenant_id = A}, from_b{.tenant_id = B};
  // The unlink from the other tenant has to be tried first, since the matching one clears
  // tenant_id and would leave nothing to compare.
  EXPECT_FALSE(settle_rejoin(again, &from_b));
  EXPECT_TRUE(settle_rejoin(again, &from_a));
  EXPECT_FALSE(again.tenant_id);
}

TEST(IssuerRules, ASeedListMayNameAnIssuerOnlyForOneSilo) {
  using L = std::vector<SiloIssuerBinding>;
  // Repeating the same pair is no conflict, and B may have both "v" and "u"; only "u" under both A
  // and B is reported.
  EXPECT_EQ(issuer_named_twice(L{{A, "u"}, {A, "u"}, {B, "v"}}), std::nullopt);
  EXPECT_EQ(issuer_named_twice(L{{A, "u"}, {B, "v"}, {B, "u"}}), "u");
  SiloIssuerBinding slashed{A, "https://x/realms/r//"};
  // Both trailing slashes go, not just one, while those inside the URL stay. The binding is moved
  // from and not used again.
  EXPECT_EQ(std::move(slashed).normalized().issuer_url, "https://x/realms/r");
}

}  // namespace
}  // namespace corvel::store
