// Signup policies, challenges, invites, requests and tenant invitations: the behaviours beyond
// their refusals.
#include <algorithm>

#include <gtest/gtest.h>

#include "corvel-email/email.hpp"
#include "corveld-store/mem/signup/tests/signup_fixture.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// Runs the signup store through its public interface against the fixture's two silos and a clock
// that the tests move by hand. Helpers mint invites and send requests with fixed tokens and a
// one-minute life, so a test states just what it varies. Many checks come in pairs: a call that
// should have no effect, then a second call whose result shows whether it had one. Times are taken
// relative to the clock, which lets the tests hit an expiry exactly.
Uuid id(uint8_t n) {
  return test_id(0x74, n);
}

constexpr Duration MINUTE = std::chrono::minutes(1);

class Signup : public SignupTest {
 protected:
  // Expects success and unwraps the invite; tests of a refused mint call the store directly.
  SignupInvite mint(const Uuid& in, std::string code, InviteIssuer by, uint32_t most = 5,
                    std::optional<std::string> email = std::nullopt) {
    return signup
        .create_signup_invite(in, std::move(code), std::move(by), std::move(email), most, "tos",
                              clock.now() + MINUTE, {.id = id(200)})
        .value();
  }

  // Returns the result still wrapped, so that a test can read a refusal as well as a request. The
  // token is "token" each time, which the rotation test relies on.
  Result<SignupRequest> ask(std::string email, std::optional<std::string> code,
                            std::optional<std::string> tos = std::nullopt) {
    return signup.create_signup_request({.silo_id = silo.id,
                                         .email = std::move(email),
                                         .token_hash = "token",
                                         .invite_code_hash = std::move(code),
                                         .tos_version = std::move(tos),
                                         .expires_at = clock.now() + MINUTE},
                                        {.id = id(201)});
  }
};

TEST_F(Signup, APolicyWriteIsFencedByItsGenerationAndSignupNeedsBothSwitches) {
  EXPECT_EQ(signup.get_silo_signup_policy(id(99)).value(), SiloSignupPolicy{});
  // A fence of 0 is accepted while nothing is stored. The 99 in the policy passed in is ignored:
  // the stored generation becomes 1.
  const SignupPolicyWrite first =
      signup.put_silo_signup_policy(silo.id, {.enabled = true, .generation = 99}, uint64_t{0})
          .value();
  EXPECT_EQ(first.before, SiloSignupPolicy{});
  EXPECT_EQ(first.stored.generation, 1U);
  // Without a fence the write goes through and the generation still moves, from 1 to 2.
  EXPECT_EQ(
      signup.put_silo_signup_policy(silo.id, first.stored, std::nullopt).value().stored.generation,
      2U);

  SiloSignupPolicy open{.enabled = true, .invite_required = false};
  signup.put_silo_signup_policy(silo.id, open, std::nullopt).value();
  // The policy names no terms, so the version the caller sent is not recorded.
  EXPECT_FALSE(ask("a@example.com", std::nullopt, "any")->tos_version);
  Settings closed = store.settings().get_settings().value();
  closed.signup_enabled_default = false;
  store.settings().put_settings(closed).value();
  // The silo's policy is still enabled; turning off the site-wide default alone is enough to
  // refuse, and the refusal leaves the store as it was.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(ask("a@example.com", std::nullopt)), "not found"));
}

TEST_F(Signup, ASolvedChallengeLeavesOnlyOnceExpired) {
  const Time expiry = clock.now() + MINUTE;
  signup.record_solved_challenge("sig", silo.id, expiry).value();
  // The same signature is accepted in a second silo, since entries are kept per silo.
  signup.record_solved_challenge("sig", other_silo.id, expiry).value();
  // One second before expiry the delete succeeds but removes nothing, as the refused record on the
  // next line shows.
  signup.delete_solved_challenge("sig", silo.id, expiry - std::chrono::seconds(1)).value();
  EXPECT_FALSE(signup.record_solved_challenge("sig", silo.id, expiry));
  // At the expiry instant the list is still empty, while the delete below already works at that
  // same instant.
  EXPECT_EQ(signup.list_expired_signup_solved_challenges(expiry, 10).value().size(), 0U);
  // Both silos' entries have expired by now, and a limit of 0 is raised to one.
  EXPECT_EQ(signup.list_expired_signup_solved_challenges(expiry + MINUTE, 0).value().size(), 1U);
  signup.delete_solved_challenge("sig", silo.id, expiry).value();
  // Recording succeeds again, which proves that the delete took the entry out.
  signup.record_solved_challenge("sig", silo.id, expiry).value();
  signup.delete_solved_challenge("never", silo.id, expiry).value();
}

TEST_F(Signup, ATenantHoldsOneUnrevokedReferralRedeemableAsThePolicySays) {
  const Uuid tenant = id(1);
  signup
      .put_silo_signup_policy(silo.id, {.referrals_enabled = true, .referral_max_redemptions = 3},
                              {})
      .value();
  // Ten redemptions are asked for, and the policy's maximum of 3 wins.
  const SignupInvite referral = mint(silo.id, "ref", InviteIssuer::Tenant{tenant, id(2)}, 10);
  EXPECT_EQ(referral.max_redemptions, 3U);
  EXPECT_EQ(referral.created_at, clock.now());
  // The other silo has no stored policy, and the default one does not allow referrals.
  EXPECT_EQ(store_text(signup.create_signup_invite(other_silo.id, "ref2",
                                                   InviteIssuer::Tenant{tenant, id(3)}, {}, 1, "",
                                                   clock.now(), {.id = id(202)})),
            fmt::format("conflict: silo {} does not allow tenant-issued referral invites",
                        other_silo.id));
  // The issuer's second id differs from the first mint's, yet the mint is refused: the limit is
  // held per tenant.
  EXPECT_EQ(
      store_text(signup.create_signup_invite(silo.id, "ref2", InviteIssuer::Tenant{tenant, id(3)},
                                             {}, 1, "", clock.now(), {.id = id(202)})),
      "conflict: this tenant already has a referral invite; revoke it before minting another");
  EXPECT_EQ(signup.count_active_referral_invites(tenant).value(), 1U);
  clock.sleep(MINUTE);  // expired at the clock: no longer active, still unrevoked
  EXPECT_EQ(signup.count_active_referral_invites(tenant).value(), 0U);
  // Expiry ends the active count but does not free the tenant's place; the revocation below does.
  EXPECT_FALSE(signup.create_signup_invite(silo.id, "ref2", InviteIssuer::Tenant{tenant, id(3)}, {},
                                           1, "", clock.now(), {.id = id(202)}));
  signup.revoke_signup_invite(referral.id, InviteIssuer::Unknown{}, {.id = id(203)}).value();
  mint(silo.id, "ref2", InviteIssuer::Tenant{tenant, id(3)});
  EXPECT_EQ(signup.count_active_referral_invites(tenant).value(), 1U);
}

TEST_F(Signup, InvitesListInIdOrderFromTheCursorWithinTheSiloAndIssuer) {
  std::vector<Uuid> ids;
  // Invite 2 goes to the other silo. Of the four left, 0 and 4 are issued by operator 0, and 1 and
  // 3 by operator 1.
  for (int n = 0; n < 5; ++n) {
    ids.push_back(mint(n == 2 ? other_silo.id : silo.id, fmt::format("c{}", n),
                       InviteIssuer::Operator{id(n % 2)})
                      .id);
  }
  std::ranges::sort(ids);
  // Lists the first silo's invites and reduces them to their codes, which are easier to compare
  // than whole records.
  auto listed = [&](std::optional<InviteIssuer> by, std::optional<Uuid> after, size_t limit) {
    std::vector<std::string> codes;
    for (const SignupInvite& invite : signup.list_signup_invites(silo.id, by, after, limit).value())
      codes.push_back(invite.code_hash);
    return codes;
  };
  const auto all = listed(std::nullopt, std::nullopt, 100);
  ASSERT_EQ(all.size(), 4U);
  EXPECT_EQ(listed(std::nullopt, std::nullopt, 0).size(), 1U);
  const std::string first = all[0];
  const Uuid first_id = signup.get_signup_invite_by_code_hash(silo.id, first).value().id;
  // The cursor is exclusive: after the first invite, a page of two holds the second and third.
  EXPECT_EQ(listed(std::nullopt, first_id, 2), (std::vector{all[1], all[2]}));
  EXPECT_EQ(listed(InviteIssuer::Operator{id(1)}, std::nullopt, 100).size(), 2U);
  // An issuer of another kind matches nothing, even with the same id as an operator.
  EXPECT_EQ(listed(InviteIssuer::Tenant{id(1), id(1)}, std::nullopt, 100).size(), 0U);
}

TEST_F(Signup, ARequestRedeemsItsCodeForItsCanonicalAddressAndRotatesItsToken) {
  signup.put_silo_signup_policy(silo.id, {.enabled = true, .tos_version = "tos"}, {}).value();
  // One redemption, bound to an address in mixed case, so each refusal below must leave that
  // single use untouched for the later success.
  mint(silo.id, "bound", InviteIssuer::Operator{id(1)}, 1, "Ann@Example.COM");
  EXPECT_EQ(store_text(ask("ann@example.com", "bound")), "not found");  // no terms version
  // The terms are right this time and the address is not.
  EXPECT_EQ(store_text(ask("anne@example.com", "bound", "tos")), "not found");
  const SignupRequest request = ask("  ann@example.com ", "bound", "tos").value();
  // The address is kept as typed, spaces included, while the match and the fingerprint use its
  // canonical form.
  EXPECT_EQ(request.email, "  ann@example.com ");
  EXPECT_EQ(request.email_canonical_hash, email::canonical_fingerprint("ann@example.com"));
  EXPECT_EQ(request.generation, 0U);
  EXPECT_EQ(store_text(ask("ann@example.com", "bound", "tos")), "not found");  // spent

  const Time live = clock.now();
  const SignupRequest rotated =
      signup
          .rotate_signup_request_token(request.id, silo.id, "token", "token-2", live + MINUTE, live)
          .value();
  EXPECT_EQ(rotated.generation, 1U);
  EXPECT_EQ(rotated.expires_at, live + MINUTE);
  // The old token no longer answers once it has been rotated away.
  EXPECT_FALSE(signup.rotate_signup_request_token(request.id, silo.id, "token", "t", live, live));
  // The new token opens the session, so the rotation replaced the token and kept the request.
  const SignupSession session =
      signup.redeem_signup_request(request.id, "token-2", "s", live + MINUTE, live, {.id = id(204)})
          .value();
  EXPECT_EQ(session.referred_by, std::nullopt);  // an operator's invite refers nobody
}

TEST_F(Signup, ExpiredRecordsListInKeyOrderUpToTheLimit) {
  signup.put_silo_signup_policy(silo.id, {.enabled = true, .invite_required = false}, {}).value();
  std::vector<Uuid> made;
  for (int n = 0; n < 3; ++n) made.push_back(ask("a@example.com", std::nullopt)->id);
  // Request ids are random, so they are sorted to give the key order that the listing follows.
  std::ranges::sort(made);
  const Time expiry = clock.now() + MINUTE;
  EXPECT_EQ(signup.list_expired_signup_requests(expiry, 10).value().size(), 0U);
  // Three have expired and the limit is 2, so the two smallest ids are expected.
  const auto two = signup.list_expired_signup_requests(expiry + MINUTE, 2).value();
  ASSERT_EQ(two.size(), 2U);
  EXPECT_EQ(two[0].id, made[0]);
  EXPECT_EQ(two[1].id, made[1]);
  EXPECT_EQ(signup.list_expired_signup_sessions(expiry + MINUTE, 10).value().size(), 0U);
}

TEST_F(Signup, ATenantsInvitationsListByCreationThenId) {
  const Uuid team = tenancy.create_tenant(silo.id, {.name = "team"}).value().id;
  const Time ten = clock.now(), nine = ten - std::chrono::hours(1);
  // Stored in the order 3, 1, 2, so that insertion order cannot pass for the expected one.
  // Invitation 1 is an hour older, and 2 and 3 share a time and fall back to their ids.
  signup.create_tenant_invitation({.id = id(3), .tenant_id = team, .email = "b", .created_at = ten})
      .value();
  signup
      .create_tenant_invitation({.id = id(1), .tenant_id = team, .email = "c", .created_at = nine})
      .value();
  // "B" is accepted beside the open "b": addresses that differ in case do not clash here.
  signup.create_tenant_invitation({.id = id(2), .tenant_id = team, .email = "B", .created_at = ten})
      .value();
  std::vector<Uuid> order;
  for (const auto& invitation : signup.list_tenant_invitations(team).value())
    order.push_back(invitation.id);
  EXPECT_EQ(order, (std::vector{id(1), id(2), id(3)}));
  signup.delete_tenant_invitation(id(3)).value();
  // Deleting invitation 3 freed the address "b" for a new one.
  signup.create_tenant_invitation({.id = id(4), .tenant_id = team, .email = "b"}).value();
  EXPECT_EQ(signup.list_tenant_invitations(id(99)).value().size(), 0U);
}

}  // namespace
}  // namespace corvel::store::mem
