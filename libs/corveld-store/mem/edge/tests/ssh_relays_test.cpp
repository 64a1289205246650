/*
 * Walks one SSH relay through its whole life in the in-memory edge store: claimed, activated,
 * touched by a session, reaped to absent, claimed again, failed and deleted. Each step starts from
 * the state the step before it left, so the order of the calls matters. The relay's id stays the
 * same from the first claim to the deletion, while its generation is read afresh from the latest
 * claim. Refusals are checked by their exact text, and claims that must write nothing are wrapped
 * in `EXPECT_UNCHANGED`.
 */
#include <gtest/gtest.h>

#include "corveld-store/contract/edge_store.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/tests/net_fixture.hpp"

namespace corvel::store::mem {
namespace {

class SshRelayTest : public NetTest {
 protected:
  EdgeStore& edge() { return store.edge(); }
};

TEST_F(SshRelayTest, AnEnsureClaimsTheRelayOnceAndItsGenerationFencesEachStep) {
  using enum SshRelayState;
  using Kind = SshRelayClaim::Kind;
  const Vpc web = vpc("web");
  // The last argument is what sets the two subnets apart: a claim on `quiet`, made with false,
  // answers `Disabled` and one on `front` succeeds.
  const Subnet front = subnet(web, "front", "10.0.1.0/24", true);
  const Subnet quiet = subnet(web, "quiet", "10.0.2.0/24", false);
  const Time now = clock.now(), deadline = now + 300s;

  EXPECT_EQ(edge().claim_ssh_relay_ensure(quiet.id, deadline, now)->kind, Kind::Disabled);
  const SshRelayClaim claimed = edge().claim_ssh_relay_ensure(front.id, deadline, now).value();
  ASSERT_EQ(claimed.kind, Kind::Claimed);
  const SshRelay relay = *claimed.relay;
  EXPECT_EQ(relay.state, Provisioning);
  EXPECT_EQ(relay.transition_deadline, deadline);
  EXPECT_EQ(edge().get_ssh_relay_for_subnet(front.id).value(), relay);
  EXPECT_EQ(edge().count_tenant_relay_slots(tenant).value(), 1U);
  // A second claim while the first is still provisioning answers `Busy` as a kind, not as an
  // error.
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(edge().claim_ssh_relay_ensure(front.id, deadline, now)->kind, Kind::Busy));

  // Each step names the state and generation it saw.
  const std::string rid = relay.id.to_string();
  // Three separate guards are tried on a provisioning relay: a wrong expected state, the right
  // state with a generation one too high, and a session touch before activation.
  const std::pair<Result<SshRelay>, std::string> refusals[] = {
      {edge().transition_ssh_relay(relay.id, {Active}, std::nullopt, Reaping, std::nullopt, now),
       fmt::format("conflict: ssh relay {} is provisioning, not one of the expected states", rid)},
      {edge().transition_ssh_relay(relay.id, {Provisioning}, relay.generation + 1, Active,
                                   std::nullopt, now),
       fmt::format("conflict: ssh relay {} moved to generation {} (expected {})", rid,
                   relay.generation, relay.generation + 1)},
      {edge().touch_ssh_relay_session(relay.id, now),
       fmt::format("conflict: ssh relay {} is provisioning, not active", rid)},
  };
  const Inner before = store.snapshot();
  for (const auto& [result, text] : refusals) EXPECT_EQ(store_text(result), text);
  EXPECT_TRUE(store.snapshot() == before);

  const SshRelay active = edge()
                              .transition_ssh_relay(relay.id, {Provisioning}, relay.generation,
                                                    Active, id(70), now + 1s)
                              .value();
  EXPECT_EQ(active.instance_id, id(70));
  EXPECT_EQ(edge().claim_ssh_relay_ensure(front.id, deadline, now)->kind, Kind::AlreadyActive);
  const SshRelay touched = edge().touch_ssh_relay_session(active.id, now + 2s).value();
  // A touch moves the generation on by one, so a step still holding the generation of `active`
  // would no longer match. The reaping below passes no generation and is checked by state alone.
  EXPECT_EQ(touched.generation, active.generation + 1);
  EXPECT_EQ(touched.last_session_at, now + 2s);

  // Reaped back to absent, it may be claimed again; once its subnet is being deleted, not.
  const SshRelay reaping =
      edge()
          .transition_ssh_relay(relay.id, {Active}, std::nullopt, Reaping, std::nullopt, now + 3s)
          .value();
  // The step was given no deadline, so this one is derived from its own time: 600s after now + 3s,
  // which is now + 603s.
  EXPECT_EQ(reaping.transition_deadline, now + 3s + 600s);
  ASSERT_TRUE(edge().transition_ssh_relay(relay.id, {Reaping}, std::nullopt, Absent, std::nullopt,
                                          now + 4s));
  store.seed([&](Inner& inner) {
    ASSERT_TRUE(inner.net->subnet_delete_claims.put(front.id, SubnetDeleteClaim{}));
  });
  EXPECT_UNCHANGED(store, EXPECT_EQ(edge().claim_ssh_relay_ensure(front.id, deadline, now)->kind,
                                    Kind::SubnetDeleting));
  // An unknown subnet is an error, unlike the disabled subnet above, which gets a claim kind as
  // its answer.
  EXPECT_EQ(store_text(edge().claim_ssh_relay_ensure(id(77), deadline, now)), "not found");

  // Claimed again once the subnet stays, a relay that fails keeps its instance and names its
  // cleanup; a deleted one frees its slot.
  store.seed([&](Inner& inner) { inner.net->subnet_delete_claims.erase(front.id); });
  const SshRelay again = *edge().claim_ssh_relay_ensure(front.id, deadline, now)->relay;
  // The generation is current here, so the expected state `Active` alone causes the refusal: the
  // relay is provisioning again.
  EXPECT_UNCHANGED(store, EXPECT_FALSE(edge().fail_ssh_relay(relay.id, Active, again.generation,
                                                             id(70), id(71), now)));
  const SshRelay failed =
      edge().fail_ssh_relay(relay.id, Provisioning, again.generation, id(72), id(71), now).value();
  EXPECT_EQ(failed.state, Failed);
  EXPECT_EQ(failed.cleanup_job_id, id(71));
  EXPECT_EQ(failed.instance_id, id(72));

  const auto page = edge().list_ssh_relays_page(std::nullopt, 10).value();
  ASSERT_EQ(page.size(), 1U);  // the quiet subnet has none
  // The cursor is exclusive, so the page after the last relay is empty. A limit of 0 also gives an
  // empty page.
  EXPECT_TRUE(edge().list_ssh_relays_page(page.back().id, 10)->empty());
  EXPECT_TRUE(edge().list_ssh_relays_page(std::nullopt, 0)->empty());
  ASSERT_TRUE(edge().delete_ssh_relay(relay.id));
  EXPECT_EQ(edge().count_tenant_relay_slots(tenant).value(), 0U);
  // Looking up a subnet with no relay succeeds with an empty optional, whereas deleting the
  // missing relay is an error.
  EXPECT_FALSE(edge().get_ssh_relay_for_subnet(front.id).value());
  EXPECT_EQ(store_text(edge().delete_ssh_relay(relay.id)), "not found");
}

}  // namespace
}  // namespace corvel::store::mem
