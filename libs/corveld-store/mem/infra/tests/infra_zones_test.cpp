// The control plane's own zones: registration and state updates with the DNS record sets kept in
// step, the alias index, the listings, and every refusal in the checked mode; random sequences
// keep the alias index equal to one rebuilt from the zones.
#include <functional>
#include <map>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "corveld-store/contract/infra_store.hpp"
#include "corveld-store/mem/state/infra.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// The ids read 1f000000-0000-0000-0000-0000000000NN, the form in which the refusal texts below
// quote them.
Uuid id(uint8_t n) {
  return test_id(0x1f, n);
}

// Leaving out the state lets the store choose: a new zone then starts active, and an existing one
// keeps the state it has.
RegisterInfraZone request(std::string alias, std::optional<InfraZoneState> state = std::nullopt) {
  return {.kind = InfraZoneKind::Corveld,
          .alias = std::move(alias),
          .control_ip = Ipv4Addr{0x0a000001},
          .initial_state = state};
}

class InfraZones_ : public StoreTest {
 protected:
  InfraStore& infra() { return store.infra(); }
  uint64_t gen(std::string_view zone) { return infra().get_dns_zone(zone).value().generation; }
  /// The record names of the zone's set in a served DNS zone; none when it has no set there.
  std::optional<std::vector<std::string>> set_in(std::string_view dns_zone, const Uuid& zone) {
    // Reads the state itself rather than the public snapshot, because the snapshot joins the
    // records of all sources and could not show whether this zone's own set exists.
    std::optional<std::vector<std::string>> names;
    store.inspect([&](const Inner& inner) {
      const auto& all = inner.net->dns_zone_snapshot;
      const auto sets = all.find(dns_zone);
      if (sets == all.end()) return;
      const auto set = sets->second.find("infra_zone/" + zone.to_string());
      if (set == sets->second.end()) return;
      // Created only once the set is found, so a set that is present but empty would give an empty
      // list, distinct from no set at all.
      names.emplace();
      for (const auto& record : set->second) names->push_back(record.name);
    });
    return names;
  }
};

TEST_F(InfraZones_, AZoneWritesItsRecordSetInEachServedZoneAndWithdrawsIt) {
  infra().put_dns_zone({.name = "a.example"}).value();
  infra().put_dns_zone({.name = "b.example"}).value();
  const Time now = clock.now();

  // A provisioning zone publishes nothing, but the record tables are made.
  InfraZone zone =
      infra().register_infra_zone(id(1), request("cv0", InfraZoneState::Provisioning), now).value();
  EXPECT_EQ(zone.state, InfraZoneState::Provisioning);
  EXPECT_EQ(zone.created_at, now);
  // Putting the zone made generation 1. The registration had an empty set to write where none was
  // held, so it did not count as a change.
  EXPECT_EQ(gen("a.example"), 1U);
  EXPECT_EQ(set_in("a.example", id(1)), std::nullopt);

  // Activation makes the zone publish: its set appears in both served zones, and each of them goes
  // from generation 1 to 2.
  zone = infra().update_infra_zone_state(id(1), InfraZoneState::Active, now).value();

  ASSERT_TRUE(set_in("a.example", id(1)));
  EXPECT_EQ(set_in("a.example", id(1))->front(), "cv0");  // its alias first
  EXPECT_EQ(set_in("b.example", id(1)), set_in("a.example", id(1)));
  EXPECT_EQ(gen("a.example"), 2U);
  EXPECT_EQ(gen("b.example"), 2U);

  // The same set again raises nothing, though the record is stamped anew.
  clock.sleep(std::chrono::seconds(1));
  // Registering the same request again builds the same records, so only updated_at moves. The
  // state update after it, to the state already held, is likewise no change for DNS.
  zone = infra().register_infra_zone(id(1), request("cv0"), clock.now()).value();
  EXPECT_EQ(zone.updated_at, clock.now());
  EXPECT_EQ(zone.created_at, now);
  infra().update_infra_zone_state(id(1), InfraZoneState::Active, clock.now()).value();
  EXPECT_EQ(gen("a.example"), 2U);

  // A zone served after the set was written holds none, and keeps its generation on withdrawal.
  infra().put_dns_zone({.name = "c.example"}).value();
  // Serving c.example did not copy existing sets into it. The withdrawal therefore removes a set
  // from a.example and b.example, raising each to 3, and finds nothing to remove in c.example,
  // which stays at 1.
  infra().update_infra_zone_state(id(1), InfraZoneState::Retiring, clock.now()).value();
  EXPECT_EQ(set_in("a.example", id(1)), std::nullopt);
  EXPECT_EQ(set_in("b.example", id(1)), std::nullopt);
  EXPECT_EQ(gen("a.example"), 3U);
  EXPECT_EQ(gen("b.example"), 3U);
  EXPECT_EQ(gen("c.example"), 1U);

  // Another source's set in the same zone is never touched.
  infra()
      .replace_dns_records("a.example", DnsRecordSource::Answers{},
                           {{.name = "ns0",
                             .ttl = 5,
                             .visibility = DnsVisibility::Both,
                             .data = DnsRecordData::A{Ipv4Addr{1}}}})
      .value();
  // The zone publishes and withdraws once more next to the Answers set. The one record left
  // afterwards is ns0, since sets are kept under the key of their source. This also shows that a
  // retiring zone may become active again.
  infra().update_infra_zone_state(id(1), InfraZoneState::Active, clock.now()).value();
  infra().update_infra_zone_state(id(1), InfraZoneState::Retiring, clock.now()).value();
  EXPECT_EQ(infra().get_dns_zone_snapshot("a.example").value().records.size(), 1U);

  // Destroyed: the alias is free for another zone, the record stays.
  infra().update_infra_zone_state(id(1), InfraZoneState::Destroyed, clock.now()).value();
  EXPECT_EQ(store_text(infra().get_infra_zone_by_alias("cv0")), "not found");
  // A destroyed zone can still be read by id, while the alias lookup no longer finds it.
  EXPECT_EQ(infra().get_infra_zone(id(1)).value().state, InfraZoneState::Destroyed);
  infra().register_infra_zone(id(2), request("cv0"), clock.now()).value();
  EXPECT_EQ(infra().get_infra_zone_by_alias("cv0").value().id, id(2));
  // The listing leaves out destroyed zones and finds just id(2). The paged read below includes
  // them and counts both.
  EXPECT_EQ(infra().list_infra_zones(std::nullopt).value().size(), 1U);
  EXPECT_EQ(infra().list_infra_zones_page(std::nullopt, std::nullopt, 10).value().count, 2U);
}

TEST_F(InfraZones_, ReRegistrationReplacesWhatMovesAndKeepsWhatTheZoneIs) {
  const InfraZoneOwner owner{.tenant_id = id(50)};
  RegisterInfraZone first = request("nat0");
  first.kind = InfraZoneKind::NatGateway;
  first.provenance = InfraZoneProvenance::Genesis;
  first.nic_tag = "admin";
  infra().register_infra_zone(id(1), first, clock.now()).value();
  // The image, the teardown job and the retiring state are set by separate calls after
  // registration, so the second registration shows which of them it overwrites and which it
  // leaves.
  infra().set_infra_zone_image(id(1), id(60), "stamp", clock.now()).value();
  infra().set_infra_zone_teardown_job(id(1), id(61), clock.now()).value();
  infra().update_infra_zone_state(id(1), InfraZoneState::Retiring, clock.now()).value();

  // The new request starts from the first and changes the alias, drops the NIC tag, names another
  // provenance and adds an owner. The kind stays the same, as a different one would be refused.
  RegisterInfraZone again = first;
  again.alias = "nat1";
  again.nic_tag.reset();
  again.provenance = InfraZoneProvenance::ControlPlane;
  again.owner = owner;
  const InfraZone zone = infra().register_infra_zone(id(1), again, clock.now()).value();
  EXPECT_EQ(zone.alias, "nat1");
  EXPECT_EQ(zone.nic_tag, std::nullopt);
  EXPECT_EQ(zone.image_uuid, std::nullopt);  // the request's, absent
  // Provenance is fixed by the first registration: the request says ControlPlane and the zone
  // remains Genesis.
  EXPECT_EQ(zone.provenance, InfraZoneProvenance::Genesis);
  // The request gives no initial state, so registering again does not bring a retiring zone back
  // to active, and its teardown job stays attached.
  EXPECT_EQ(zone.state, InfraZoneState::Retiring);
  EXPECT_EQ(zone.teardown_job_id, id(61));
  // The zone had no owner before, so the request may give it one. Replacing an existing owner with
  // another is refused, as the next test shows.
  EXPECT_EQ(zone.owner, owner);
  // The index follows the rename: the old alias is released in the same registration that takes
  // the new one.
  EXPECT_EQ(store_text(infra().get_infra_zone_by_alias("nat0")), "not found");
  again.owner.reset();  // no owner keeps the one it has
  EXPECT_EQ(infra().register_infra_zone(id(1), again, clock.now()).value().owner, owner);

  // An image may be set without a stamp, and the zone then reads back with none.
  infra().set_infra_zone_image(id(1), id(62), std::nullopt, clock.now()).value();
  EXPECT_EQ(infra().get_infra_zone(id(1)).value().image_stamp, std::nullopt);
  // A seed that was never put reads as an empty optional, not as an error.
  EXPECT_EQ(infra().get_infra_zone_certs_seed(id(1)).value(), std::nullopt);
  infra().put_infra_zone_certs_seed({.id = id(1)}).value();
  EXPECT_EQ(infra().get_infra_zone_certs_seed(id(1)).value()->id, id(1));
}

// Three zones are prepared for the cases: id(1) is active with alias cv0, id(2) is a NAT gateway
// owned by tenant id(50), and id(3) is destroyed. id(9) is never registered, so the cases that use
// it concern either the request itself or a missing zone.
TEST_F(InfraZones_, RefusalsChangeNothing) {
  infra().put_dns_zone({.name = "a.example"}).value();
  infra().register_infra_zone(id(1), request("cv0"), clock.now()).value();
  RegisterInfraZone owned = request("nat0");
  owned.kind = InfraZoneKind::NatGateway;
  owned.owner = InfraZoneOwner{.tenant_id = id(50)};
  infra().register_infra_zone(id(2), owned, clock.now()).value();
  infra()
      .register_infra_zone(id(3), request("gone", InfraZoneState::Provisioning), clock.now())
      .value();
  // A zone that is still provisioning may be destroyed directly, whereas the cases below show that
  // an active one may not.
  infra().update_infra_zone_state(id(3), InfraZoneState::Destroyed, clock.now()).value();

  // Takes the request by value and returns the edited copy, so owned and the other bases stay as
  // they were for later cases.
  const auto with = [](RegisterInfraZone changed,
                       const std::function<void(RegisterInfraZone&)>& edit) {
    edit(changed);
    return changed;
  };
  const Time now = clock.now();
  // The calls are stored as functions and run later, inside EXPECT_UNCHANGED. Run while the table
  // is being built, they would fall outside its before-and-after comparison.
  const struct {
    std::function<std::string()> call;
    std::string text;
  } cases[] = {
      {[&] {
         // The limit is inclusive: 63 bytes would pass, and 64 is the shortest length that is
         // refused.
         return store_text(infra().register_infra_zone(id(9), request(std::string(64, 'a')), now));
       },
       "conflict: infra_zone alias exceeds 63 bytes (64 given)"},
      {[&] { return store_text(infra().register_infra_zone(id(9), request("a/b"), now)); },
       "conflict: infra_zone alias contains '/' which is reserved for key separators"},
      {[&] { return store_text(infra().register_infra_zone(id(9), request(""), now)); },
       "conflict: infra_zone alias is empty"},
      {[&] {
         return store_text(infra().register_infra_zone(
             id(9), with(request("cv0"), [](auto& r) { r.kind = InfraZoneKind::Unknown; }), now));
       },
       "conflict: infra zone kind is not recognized by this corveld version; upgrade corveld "
       "before registering this kind"},
      {[&] {
         // The zone already exists, yet the requested initial state is still checked: retiring is
         // refused even though registering again would not set the state.
         return store_text(
             infra().register_infra_zone(id(1), request("cv0", InfraZoneState::Retiring), now));
       },
       "conflict: initial_state must be provisioning or active, not retiring"},
      {[&] { return store_text(infra().register_infra_zone(id(9), request("cv0"), now)); },
       "conflict: infra zone alias already in use: cv0"},
      {[&] {
         // The alias is the zone's own and causes no conflict, so what is refused is the change of
         // kind.
         return store_text(infra().register_infra_zone(
             id(1), with(request("cv0"), [](auto& r) { r.kind = InfraZoneKind::Fdb; }), now));
       },
       "conflict: infra zone 1f000000-0000-0000-0000-000000000001 is registered as kind corveld, "
       "not fdb"},
      {[&] { return store_text(infra().register_infra_zone(id(3), request("gone"), now)); },
       "conflict: infra zone 1f000000-0000-0000-0000-000000000003 is destroyed; zone uuids are "
       "never reused"},
      {[&] {
         // The owner is refused, and the zone keeps its alias though the request had another.
         return store_text(infra().register_infra_zone(id(2),
                                                       with(owned,
                                                            [&](auto& r) {
                                                              r.alias = "nat9";
                                                              // The zone belongs to id(50), and an owner cannot be
                                                              // exchanged for another. As the alias differs as
                                                              // well, a registration that moved the alias before
                                                              // checking the owner would be caught by the
                                                              // unchanged check.
                                                              r.owner->tenant_id = id(51);
                                                            }),
                                                       now));
       },
       "conflict: infra zone 1f000000-0000-0000-0000-000000000002 already realizes a different "
       "resource"},
      {[&] {
         // An active zone has to leave service before it can be destroyed; the first test goes
         // through retiring.
         return store_text(infra().update_infra_zone_state(id(1), InfraZoneState::Destroyed, now));
       },
       "conflict: illegal infra zone state transition: active -> destroyed"},
      {[&] {
         // Destroyed is a final state, which matches the rule that zone ids are never reused.
         return store_text(infra().update_infra_zone_state(id(3), InfraZoneState::Active, now));
       },
       "conflict: illegal infra zone state transition: destroyed -> active"},
      {[&] {
         return store_text(infra().update_infra_zone_state(id(9), InfraZoneState::Active, now));
       },
       "not found"},
      {[&] { return store_text(infra().set_infra_zone_image(id(9), id(60), std::nullopt, now)); },
       "not found"},
      {[&] { return store_text(infra().set_infra_zone_teardown_job(id(9), id(61), now)); },
       "not found"},
  };
  // Each refusal must match its text exactly and leave the whole store as it was, so the cases do
  // not influence one another.
  for (const auto& c : cases) {
    EXPECT_UNCHANGED(store, EXPECT_EQ(c.call(), c.text));
  }
  // The same state changes nothing, not even the stamp.
  clock.sleep(std::chrono::seconds(1));
  // The call is given a time one second after now, but updated_at stays at now. Registering again
  // differs here: it stamps the zone even when the request is the same.
  EXPECT_EQ(infra()
                .update_infra_zone_state(id(1), InfraZoneState::Active, clock.now())
                .value()
                .updated_at,
            now);
}

TEST_F(InfraZones_, PagesRunByIdAndListingsByAlias) {
  // Ids and aliases run in opposite directions: id 3 gets z1, id 2 gets z2 and id 1 gets z3. An
  // order by id therefore cannot pass for an order by alias.
  for (uint8_t n = 3; n >= 1; --n) {
    RegisterInfraZone zone = request("z" + std::to_string(4 - n));
    // The zone in the middle has another kind, so both the listing and the paged read have
    // something to filter out between two matches.
    if (n == 2) zone.kind = InfraZoneKind::Fdb;
    infra().register_infra_zone(id(n), zone, clock.now()).value();
  }
  std::vector<std::string> aliases;
  for (const auto& zone : infra().list_infra_zones(InfraZoneKind::Corveld).value())
    aliases.push_back(zone.alias);
  EXPECT_EQ(aliases, (std::vector<std::string>{"z1", "z3"}));

  // Two of three zones fit on the page: ids 1 and 2. The cursor is the id of the last one, and
  // has_more announces id 3.
  const auto first = infra().list_infra_zones_page(std::nullopt, std::nullopt, 2).value();
  EXPECT_EQ(first.count, 2U);
  EXPECT_EQ(first.last, id(2));
  EXPECT_TRUE(first.has_more);
  // The cursor is exclusive: reading after id 2 starts at id 3, so no zone is returned twice.
  const auto second = infra().list_infra_zones_page(std::nullopt, first.last, 2).value();
  EXPECT_EQ(second.items.at(0).id, id(3));
  EXPECT_FALSE(second.has_more);
  // Reading past the end gives an empty page without a cursor, not an error.
  const auto after = infra().list_infra_zones_page(std::nullopt, second.last, 2).value();
  EXPECT_EQ(after.count, 0U);
  EXPECT_EQ(after.last, std::nullopt);
  // A limit of 0 is raised to 1, so a page can always make progress.
  EXPECT_EQ(infra().list_infra_zones_page(std::nullopt, std::nullopt, 0).value().count, 1U);
  // The filter applies behind the cursor: after id 1, the zone with id 2 is skipped for its kind
  // and id 3 is the single match.
  const auto corveld = infra().list_infra_zones_page(InfraZoneKind::Corveld, id(1), 5).value();
  EXPECT_EQ(corveld.count, 1U);
  EXPECT_EQ(corveld.last, id(3));
}

TEST_F(InfraZones_, RandomSequencesKeepTheAliasIndexEqualToTheZones) {
  infra().put_dns_zone({.name = "a.example"}).value();
  // The fixed seed repeats the same draws on each run of a build, so a failing step can be
  // reproduced.
  std::mt19937 draw(75);
  const InfraZoneState states[] = {InfraZoneState::Provisioning, InfraZoneState::Active,
                                   InfraZoneState::Retiring, InfraZoneState::Destroyed};
  for (int step = 0; step < 400; ++step) {
    // Six ids share four aliases, so taken aliases, renames and reuse after destruction come up
    // often in 400 steps. Many calls are refused, and their results are dropped on purpose,
    // because the checks below must hold after a refusal as well as after a change.
    const Uuid zone = id(static_cast<uint8_t>(draw() % 6));
    if (draw() % 2 == 0) {
      RegisterInfraZone made =
          request("z" + std::to_string(draw() % 4),
                  draw() % 2 ? InfraZoneState::Active : InfraZoneState::Provisioning);
      (void)infra().register_infra_zone(zone, made, clock.now());
    } else {
      (void)infra().update_infra_zone_state(zone, states[draw() % 4], clock.now());
    }
    // The comparison runs after each step, so a failure points to the call that broke the index
    // rather than to the end of the sequence.
    store.inspect([&](const Inner& inner) {
      std::map<std::string, Uuid, std::less<>> rebuilt;
      size_t published = 0;
      for (const auto& [each, record] : inner.infra->infra_zones) {
        // Destroyed zones stay in the table but no longer own their alias, so they are left out of
        // the rebuilt index.
        if (record.state != InfraZoneState::Destroyed) {
          // emplace reports false when the alias is already there, meaning that two live zones
          // share it. A failed ASSERT leaves only this lambda, so the loop over the steps goes on.
          ASSERT_TRUE(rebuilt.emplace(record.alias, each).second) << "an alias held twice";
        }
        // Only active zones have a record set, so the number of active zones is also the number of
        // sets expected in a.example.
        if (record.state == InfraZoneState::Active) ++published;
      }
      EXPECT_EQ(inner.infra->infra_zones.infra_zone_by_alias.entries(), rebuilt);
      // The entry for a.example may not exist before the first zone is synchronized, which counts
      // as zero sets. No other source writes here, so each set belongs to one infra zone.
      const auto sets = inner.net->dns_zone_snapshot.find(std::string_view("a.example"));
      EXPECT_EQ(sets == inner.net->dns_zone_snapshot.end() ? 0 : sets->second.size(), published);
    });
  }
}

}  // namespace
}  // namespace corvel::store::mem
