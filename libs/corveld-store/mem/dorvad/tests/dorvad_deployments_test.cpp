/*
 * Exercises the deployment store through its public interface, looking into the tables only to
 * seed a cluster or to confirm a side effect. The tests cover names and listing, state moves,
 * membership, the endpoint change with its cluster, and a table of refusals. Refused calls are
 * wrapped in `EXPECT_UNCHANGED`, which pairs the expected text with a check that the store stayed
 * the same. Within a test the steps build on one another, since later expectations depend on the
 * hashes, members and states left by earlier calls.
 */
#include <functional>

#include <gtest/gtest.h>

#include "corveld-store/mem/dorvad/tests/dorvad_fixture.hpp"
#include "corveld-store/mem/state/control.hpp"
#include "corveld-store/mem/state/storage.hpp"

namespace corvel::store::mem {
namespace {

using State = DorvadDeploymentState;

TEST_F(DorvadTest, ANameIsHeldByOneDeploymentByteForByte) {
  auto& s = dorvad();
  // The requests differ only in name, so an accepted or refused creation can be put down to the
  // name alone.
  auto named = [&](std::string name) {
    auto plan = request(1, 1);
    plan.name = std::move(name);
    return s.create_dorvad_deployment(std::move(plan), {}, "h");
  };
  const auto beta = named("beta").take();
  EXPECT_EQ(beta.state, State::Planned);
  // Creation counts as the first state change, so both stamps come from the same instant.
  EXPECT_EQ(beta.state_changed_at, beta.created_at);
  // Three names that differ by case or spelling live side by side. Only an exact repeat of "beta"
  // is a conflict.
  ASSERT_TRUE(named("Alpha"));
  ASSERT_TRUE(named("alpha"));
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(named("beta")),
                                    "conflict: dorvad deployment name already in use: beta"));

  std::vector<std::string> names;
  for (const auto& d : s.list_dorvad_deployments().take()) names.push_back(d.name);
  // Created as beta, Alpha, alpha, but listed by byte value: "A" is 0x41, "a" is 0x61 and "b" is
  // 0x62.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha", "beta"}));
  EXPECT_EQ(s.get_dorvad_deployment_by_name("beta").take()->id, beta.id);
  // The outer result succeeds and the optional inside is empty, so `take()` is fine even for an
  // unknown name.
  EXPECT_FALSE(s.get_dorvad_deployment_by_name("BETA").take());

  // A zero limit is served as one row, and `has_more` is true because two more names are stored.
  const auto page = s.list_dorvad_deployments_page(std::nullopt, 0).take();
  EXPECT_EQ(page.items.size(), 1u);
  EXPECT_TRUE(page.has_more);

  // A deployment goes in any state, and its name is free again.
  ASSERT_TRUE(s.delete_dorvad_deployment(beta.id));
  // The second delete finds nothing and still succeeds.
  ASSERT_TRUE(s.delete_dorvad_deployment(beta.id));
  EXPECT_EQ(store_text(s.get_dorvad_deployment(beta.id)), "not found");
  // The name can be taken again, but the new deployment gets an id of its own, so an old id never
  // leads to it.
  EXPECT_NE(named("beta").take().id, beta.id);
}

TEST_F(DorvadTest, StateMovesFollowTheLifecycleTable) {
  auto& s = dorvad();
  const Uuid id = s.create_dorvad_deployment(request(1, 1), {}, "h").take().id;
  // Planned may not jump straight to active. The refusal names both states.
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(store_text(s.update_dorvad_deployment_state(id, State::Active, std::nullopt,
                                                                   at(1))),
                       "conflict: cannot transition dorvad deployment from planned to active"));
  // Destroyed can be reached directly from planned. The reason given here is the one the next step
  // has to clear.
  ASSERT_TRUE(s.update_dorvad_deployment_state(id, State::Destroyed, "gone", at(1)));
  // Staying in a state re-stamps it and takes the new reason, none included.
  const auto again =
      s.update_dorvad_deployment_state(id, State::Destroyed, std::nullopt, at(2)).take();
  // The stamp moves from `at(1)` to `at(2)` although the state is the same, so `state_changed_at`
  // does not tell when the state was first entered.
  EXPECT_EQ(again.state_changed_at, at(2));
  EXPECT_FALSE(again.state_reason);
  // Staying in destroyed was allowed, but leaving it for unknown is not.
  EXPECT_EQ(store_text(s.update_dorvad_deployment_state(id, State::Unknown, std::nullopt, at(3))),
            "conflict: cannot transition dorvad deployment from destroyed to unknown");
}

TEST_F(DorvadTest, MembersGrowApartAndTheLastOneStays) {
  auto& s = dorvad();
  const Uuid id = deployed(2, 2).id;
  // Everything about member 4 is new except its rack, which a present member already uses. That
  // single clash is enough for the refusal.
  auto fourth = member(4);
  fourth.rack = "r1";
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(s.append_dorvad_deployment_node(id, fourth, at(3))),
                                    "conflict: new Dorvad node must have a distinct CN, rack, "
                                    "control IP, and peer IP"));
  const auto grown = s.append_dorvad_deployment_node(id, member(3), at(3)).take();
  // The newcomer goes to the end of the member list, and the growth takes the deployment out of
  // active.
  EXPECT_EQ(grown.nodes.back().node_id, 3u);
  EXPECT_EQ(grown.state, State::Provisioning);

  // A growth still provisioning is unwound by its planned zone id.
  const Uuid planned = grown.planned_infra_zone_id(3);
  // `zone_of(3)` is not the zone id planned for this growth, so the call is accepted but node 3
  // stays.
  EXPECT_UNCHANGED(store, ASSERT_TRUE(s.unwind_dorvad_growth(id, 3, zone_of(3), at(4))));
  // With the planned id the growth is undone: back to two members, active again, with a reason
  // that tells the operator what happened.
  const auto unwound = s.unwind_dorvad_growth(id, 3, planned, at(4)).take();
  EXPECT_EQ(unwound.nodes.size(), 2u);
  EXPECT_EQ(unwound.state, State::Active);
  EXPECT_EQ(unwound.state_reason,
            "growth of node 3 unwound; the pre-growth cluster remains in service");

  // Node 9 was never a member, so removing it succeeds and alters nothing.
  EXPECT_UNCHANGED(store, ASSERT_TRUE(s.remove_dorvad_deployment_node(id, 9, at(5))));
  // Leaves node 1 alone, which sets up the refusal below.
  ASSERT_TRUE(s.remove_dorvad_deployment_node(id, 2, at(5)));
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(s.remove_dorvad_deployment_node(id, 1, at(6))),
                                    "conflict: cannot remove the last Dorvad node"));
}

TEST_F(DorvadTest, AnEndpointChangeReachesTheRegisteredClusterAndAnUpgradeFilesItsAudit) {
  auto& s = dorvad();
  const Uuid id = deployed().id;
  // Both calls write under the same id, `nth(10)`, so the second replaces the first record and
  // only the surface changes between them.
  auto cluster = [&](std::string name, StorageClusterSurface surface) {
    store.seed([&](Inner& inner) {
      StorageCluster record{.shown = {.id = nth(10), .name = name, .surface = surface}};
      ASSERT_TRUE(inner.infra->storage_clusters.put(nth(10), std::move(record)));
    });
  };
  // Only the expected hash varies; each attempt offers "hash-2" as the new plan hash.
  auto change = [&](std::string_view expected) {
    return s.update_dorvad_deployment_s3_endpoint(id, expected, "https://s3.new.example", false,
                                                  "hash-2", at(3));
  };
  // The deployment exists, so this "not found" is about its cluster, which has not been seeded
  // yet.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(change("hash-1")), "not found"));
  // The name matches but the surface is not S3, so the registration is refused.
  cluster("objects", StorageClusterSurface::Fs);
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(change("hash-1")),
                                    "conflict: Dorvad deployment storage-cluster registration "
                                    "does not match"));
  cluster("objects", StorageClusterSurface::S3);
  ASSERT_TRUE(change("hash-1"));
  // Read straight from the tables, since the call answers only the deployment and the endpoint
  // must have reached the cluster record too.
  store.inspect([](const Inner& inner) {
    EXPECT_EQ(inner.infra->storage_clusters.find(nth(10))->shown.s3_endpoint,
              "https://s3.new.example");
  });
  // The same call again: the plan is now at "hash-2", so quoting "hash-1" counts as a concurrent
  // change.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(change("hash-1")),
                                    "conflict: Dorvad deployment plan changed concurrently"));

  const AuditOutboxEntry audit{.id = nth(80)};
  // The expected hash is right, so the refusal comes from the target alone: two spaces are treated
  // as empty.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(s.upgrade_dorvad_deployment_fdb_ha_policy(
                                        id, "hash-2", "  ", at(4), audit)),
                                    "conflict: FDB HA policy upgrade requires a distinct nonempty "
                                    "target plan hash"));
  const auto upgraded =
      s.upgrade_dorvad_deployment_fdb_ha_policy(id, "hash-2", "hash-3", at(4), audit).take();
  EXPECT_TRUE(upgraded.require_fdb_ha);
  // The entry sits in the outbox under the id the caller gave it.
  store.inspect(
      [](const Inner& inner) { EXPECT_TRUE(inner.control->audit_outbox.contains(nth(80))); });
}

/// Refusals of the steps on an active deployment, each with nothing changed.
TEST_F(DorvadTest, RefusalsChangeNothing) {
  struct Case {
    std::string_view name;
    // Takes the store and the id as parameters, so the table can be written before the deployment
    // exists. The generic lambdas below fit this signature.
    std::function<Result<DorvadDeployment>(DorvadStore&, const Uuid&)> call;
    std::string_view text;
  };
  // The cases capture this id and the time by reference, so both must live as long as the table.
  const Uuid missing = nth(999);
  const Time t = at(5);
  const Case cases[] = {
      {"unknown id", [&](auto& s, auto&) { return s.get_dorvad_deployment(missing); }, "not found"},
      {"update a bad candidate of an unknown id",
       [&](auto& s, auto&) { return s.begin_dorvad_update(missing, {.data_format = {1, 1}}, t); },
       "conflict: Dorvad update image UUID must not be nil"},
      {"update on the image it runs",
       [&](auto& s, auto& id) {
         // `nth(1)` is the image the deployment already runs, and everything else about the
         // candidate is acceptable.
         return s.begin_dorvad_update(id, {.image_uuid = nth(1), .data_format = {1, 1}}, t);
       },
       "conflict: Dorvad deployment already uses the candidate image"},
      {"node step without an update",
       [&](auto& s, auto& id) { return s.begin_dorvad_update_node(id, 1, nth(5), t); },
       "conflict: Dorvad update is not running"},
      {"replacement that did not begin",
       [&](auto& s, auto& id) { return s.complete_dorvad_replacement(id, t); },
       "conflict: Dorvad replacement is not in progress"},
      {"replication lowered",
       [&](auto& s, auto& id) { return s.update_dorvad_deployment_replication(id, 2, t); },
       "conflict: byte-plane replication cannot be lowered"},
      {"replication above the members",
       [&](auto& s, auto& id) { return s.update_dorvad_deployment_replication(id, 4, t); },
       "conflict: byte-plane replication cannot exceed the member count"},
      {"undeclared node's zone",
       [&](auto& s, auto& id) { return s.update_dorvad_deployment_node(id, 9, nth(1), nth(2), t); },
       "not found"},
      {"retry of an active deployment",
       [&](auto& s, auto& id) { return s.prepare_dorvad_deployment_retry(id, {}, t); },
       "conflict: dorvad deployment objects is active, not failed"},
      {"scale-down checkpoint without a change",
       [&](auto& s, auto& id) {
         // No change is running, so the operation id has nothing to match, and the state is what
         // the refusal reports.
         return s.advance_dorvad_scale_down(id, nth(50), DorvadScaleDownUpdate::WriteFenced{}, t);
       },
       "conflict: Dorvad deployment is not reconfiguring"},
      {"failure of no change",
       [&](auto& s, auto& id) {
         return s.fail_dorvad_reconfiguration(id, nth(50), std::nullopt, "x", t);
       },
       "conflict: Dorvad deployment has no active reconfiguration to fail"},
  };
  // One deployment serves all the cases, which works because each must leave the store unchanged.
  // Its defaults are three members at replication three: that is why 2 counts as lowered and 4 as
  // above the members.
  const Uuid id = deployed().id;
  for (const auto& c : cases) {
    // The case name is added to a failure of the text comparison, as the loop would otherwise hide
    // which row it was.
    EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(c.call(dorvad(), id)), c.text) << c.name);
  }
  // A candidate with a different image is accepted, and the running update takes the deployment
  // out of active. The endpoint change below is therefore refused for its state and not for its
  // hash.
  ASSERT_TRUE(dorvad().begin_dorvad_update(id, {.image_uuid = nth(2), .data_format = {1, 1}}, t));
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(dorvad().update_dorvad_deployment_s3_endpoint(
                                        id, "hash-1", "https://x", false, "h2", t)),
                                    "conflict: S3 endpoint changes require an active Dorvad "
                                    "deployment with no replacement in progress"));
}

}  // namespace
}  // namespace corvel::store::mem
