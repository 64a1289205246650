// NAT gateways and edge clusters: what an older or shorter document reads as, what the writers
// leave out, the zone unbind, the views, and which resources a cluster kind may bind.
#include "corveld-store/net/nat_gateway.hpp"

#include <set>

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"
#include "corveld-store/net/edge_cluster.hpp"

namespace corvel::store {
namespace {

// Covers NAT gateways and edge clusters as JSON documents, as stored records turned into views,
// and as state machines changed in memory. A stored gateway may hold a claim with an expiry, which
// views hide; moving to Materializing takes that lease, reaching Active drops it, and binding a
// zone renews it. Placement epochs tie the steps together: a claim behind the gateway's epoch is
// refused, a bind must bring a later one, and a fenced unbind records the epoch as cleared.
const Uuid ID = Uuid::parse("7d444840-9dc0-11d1-b245-5ffdce74fad2").value();
// Differs from ID so that a claim token or a realizer can be told apart from the gateway's own id.
const Uuid OTHER = Uuid::parse("00000000-0000-4000-8000-000000000001").value();

// Members without the surrounding braces, so a test can append "realized" or leave it out.
constexpr std::string_view GATEWAY_REQUIRED =
    R"("id":"7d444840-9dc0-11d1-b245-5ffdce74fad2","tenant_id":"7d444840-9dc0-11d1-b245-5ffdce74fad2",
       "project_id":"7d444840-9dc0-11d1-b245-5ffdce74fad2","vpc_id":"7d444840-9dc0-11d1-b245-5ffdce74fad2",
       "name":"egress","description":"","family":"v4","public_address":"203.0.113.9",
       "desired_generation":3,"created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:05Z")";

TEST(NatGateway, AShortDocumentReadsWithItsDefaults) {
  // In the format string doubled braces print as one, so the four at the end close "realized" and
  // then the document.
  auto gateway = record::from_json<NatGateway>(fmt::format(
      R"({{{},"realized":{{"desired_generation":3,"applied_generation":null,"realizations":[]}}}})",
      GATEWAY_REQUIRED));
  ASSERT_TRUE(gateway) << gateway.error().message();
  // The text has no state member, so this is the default and not a parsed value.
  EXPECT_EQ(gateway->state, NatGatewayState::Pending);
  EXPECT_EQ(gateway->placement_epoch, 0u);
  EXPECT_FALSE(gateway->zone || gateway->subnet_id || gateway->inside_ipv4 ||
               gateway->inside_ipv6 || gateway->condition || gateway->undesired_since ||
               gateway->external_network_id || gateway->external_nic_tag || gateway->external_mac);
  EXPECT_FALSE(record::from_json<NatGateway>(fmt::format("{{{}}}", GATEWAY_REQUIRED)))
      << "realized is required";
  EXPECT_TRUE(record::from_json<NewNatGateway>(R"({"name":"egress"})"));
  // A claim needs its placement epoch as well as its token, since the epoch is what shows whether
  // it is behind.
  EXPECT_FALSE(
      record::from_json<NatGatewayClaim>(R"({"token":"7d444840-9dc0-11d1-b245-5ffdce74fad2"})"));
}

TEST(NatGateway, StateNamesOnTheWireTheCommandLineAndInDebugText) {
  EXPECT_EQ(wire_name(NatGatewayState::Unknown), "unknown");
  // An unrecognised state name reads as Unknown instead of failing, so a document carrying a newer
  // state can still be read. The closed edge cluster lists further down refuse such names.
  EXPECT_EQ(record::from_json<NatGatewayState>(R"("draining")").value(), NatGatewayState::Unknown);
  EXPECT_EQ(record::declared_name(NatGatewayState::Materializing), "Materializing");
  EXPECT_EQ(record::cli_help(NatGatewayState::Degraded),
            "Zone exists but egress may be down. `condition` says why");
  EXPECT_EQ(record::cli_names<NatGatewayState>(),
            (std::vector<std::string>{"pending", "materializing", "active", "degraded", "reaping",
                                      "failed", "unknown"}));

  // Seven names fall into five groups: materializing, reaping and unknown share the first, and the
  // other four have one each. Index 1 is therefore pending and index 4 failed.
  auto schema = record::schema_of<NatGatewayState>();
  const auto& choices = *schema["oneOf"].as_array();
  ASSERT_EQ(choices.size(), 5u);
  EXPECT_EQ(record::to_json(choices[0]["enum"]), R"(["materializing","reaping","unknown"])");
  EXPECT_EQ(record::to_json(choices[1]["enum"]), R"(["pending"])");
  EXPECT_EQ(record::to_json(choices[4]["enum"]), R"(["failed"])");
}

// The stamp may be missing on input, but it is written as an explicit null instead of being
// dropped. A zone reference holding nothing but its zone id is refused.
TEST(NatGatewayZoneRef, WritesAMissingStampAsNull) {
  auto zone = record::from_json<NatGatewayZoneRef>(
      R"({"zone_uuid":"7d444840-9dc0-11d1-b245-5ffdce74fad2","host_cn_uuid":"7d444840-9dc0-11d1-b245-5ffdce74fad2",
          "image_uuid":"7d444840-9dc0-11d1-b245-5ffdce74fad2","instance_id":"7d444840-9dc0-11d1-b245-5ffdce74fad2",
          "port_id":"7d444840-9dc0-11d1-b245-5ffdce74fad2","placement_epoch":4,"placed_at":"2026-01-02T03:04:05Z"})");
  ASSERT_TRUE(zone) << zone.error().message();
  EXPECT_TRUE(record::to_json(*zone).contains(R"("image_stamp":null)"));
  EXPECT_FALSE(record::from_json<NatGatewayZoneRef>(
      R"({"zone_uuid":"7d444840-9dc0-11d1-b245-5ffdce74fad2"})"));
}

// The cleared epoch rises from 1 to 4 when a zone is bound and the caller has fenced it; in the
// other three cases it stays at 1. Without the fence there is no proof that the old zone has
// stopped.
TEST(NatGatewayRecord, UnbindZoneClearsTheEpochOnlyWhenFencedOverABoundZone) {
  const auto then = Time::from_unix(1000), now = Time::from_unix(2000);
  const struct {
    bool zone_bound, fenced;
    uint64_t cleared_epoch;
  } cases[] = {{true, true, 4}, {true, false, 1}, {false, true, 1}, {false, false, 1}};
  for (const auto& c : cases) {
    NatGatewayRecord gateway{.inside_ipv4 = Ipv4Addr::parse("10.0.0.5").value(),
                             .inside_ipv6 = Ipv6Addr::parse("fd00::5").value(),
                             .state = NatGatewayState::Active,
                             .desired_generation = 9,
                             .placement_epoch = 4,
                             .claim = NatGatewayClaim{ID, 4},
                             .cleared_epoch = 1,
                             .updated_at = then};
    if (c.zone_bound) gateway.zone = NatGatewayZoneRef{.placement_epoch = 4};
    // Copied before the call and then edited by hand, so comparing the full JSON also shows that
    // state, claim, generation and placement epoch are untouched. The inside addresses are dropped
    // and the time is stamped even when no zone was bound.
    auto expected = gateway;
    gateway.unbind_zone(c.fenced, now);
    expected.zone.reset();
    expected.inside_ipv4.reset();
    expected.inside_ipv6.reset();
    expected.cleared_epoch = c.cleared_epoch;
    expected.updated_at = now;
    EXPECT_EQ(record::to_json(gateway), record::to_json(expected))
        << c.zone_bound << " " << c.fenced;
  }
}

Realization row(RealizerId realizer, uint64_t generation, RealizationStatus status) {
  return {.realizer = realizer, .generation = generation, .status = status};
}

// The claim, its expiry and the cleared epoch are filled in here so that their absence from the
// view means something.
TEST(NatGatewayRecord, TheViewCarriesEverythingButTheClaim) {
  NatGatewayRecord gateway{.id = ID,
                           .name = "egress",
                           .external_mac = "02:08:20:aa:bb:cc",
                           .condition = "upstream down",
                           .desired_generation = 9,
                           .placement_epoch = 4,
                           .zone = NatGatewayZoneRef{.image_stamp = "s"},
                           .claim = NatGatewayClaim{ID, 4},
                           .claim_expires_at = Time::from_unix(5),
                           .cleared_epoch = 3};
  auto written = record::to_value(gateway);
  // The edge cluster row is passed first on purpose; the view is expected to put the Cn row at the
  // front.
  auto view = NatGatewayRecord(gateway).into_view(
      {row(RealizerId::EdgeCluster{OTHER}, 9, RealizationStatus::Failed),
       row(RealizerId::Cn{ID}, 7, RealizationStatus::Applied)});

  auto shown = record::to_value(view);
  // Walks the keys of the stored record, so a member added there later must either appear in the
  // view with the same value or be listed here as hidden.
  for (const auto& [key, value] : *written.as_object()) {
    if (key == "claim" || key == "claim_expires_at" || key == "cleared_epoch") {
      EXPECT_FALSE(shown.as_object()->contains(key)) << key;
    } else {
      EXPECT_EQ(shown[key], value) << key;
    }
  }
  EXPECT_EQ(view.realized.desired_generation, 9u);
  // The failed row at generation 9 does not count as applied, which leaves the applied row at 7,
  // behind the desired 9.
  EXPECT_EQ(view.realized.applied_generation, 7u);
  EXPECT_TRUE(view.realized.realizations.front().realizer.is<RealizerId::Cn>());

  auto cluster = EdgeClusterRecord{.id = ID, .name = "nat", .desired_generation = 2}.into_view({});
  EXPECT_EQ(cluster.name, "nat");
  EXPECT_EQ(cluster.realized.desired_generation, 2u);
  // With no realization rows there is no applied generation at all, as opposed to zero.
  EXPECT_FALSE(cluster.realized.applied_generation);
  EXPECT_TRUE(cluster.realized.realizations.empty());
}

TEST(EdgeCluster, OptionalMembersAreLeftOutAndClosedListsRefuseStrangers) {
  EXPECT_EQ(record::to_json(EdgeNicCoord{.nic_tag = "external"}), R"({"nic_tag":"external"})");
  EXPECT_FALSE(record::to_json(EdgeClusterInstance{.state = EdgeClusterInstanceState::Stopped})
                   .contains("last_error"));
  EXPECT_TRUE(record::to_json(EdgeClusterInstance{.state = EdgeClusterInstanceState::Stopped})
                  .contains(R"("state":"stopped")"));

  auto request = record::from_json<NewEdgeCluster>(R"({"name":"nat","kind":"nat_gateway"})");
  ASSERT_TRUE(request) << request.error().message();
  // The two lists were not in the request, yet they are written as empty arrays. The schema still
  // requires just the name and the kind.
  EXPECT_EQ(record::to_json(*request),
            R"({"name":"nat","kind":"nat_gateway","bound_resources":[],"instances":[]})");
  EXPECT_EQ(record::to_json(record::schema_of<NewEdgeCluster>()["required"]), R"(["name","kind"])");

  // These lists are closed: a name outside them is an error, and "unknown" gets no special
  // treatment. A resource also needs the id that belongs to its kind, and a vpc is not a bindable
  // kind.
  EXPECT_FALSE(record::from_json<EdgeClusterKind>(R"("floating_ip")"));
  EXPECT_FALSE(record::from_json<EdgeClusterInstanceState>(R"("unknown")"));
  EXPECT_FALSE(record::from_json<EdgeClusterResource>(R"({"kind":"nat_gateway"})"));
  EXPECT_FALSE(record::from_json<EdgeClusterResource>(
      R"({"kind":"vpc","vpc_id":"7d444840-9dc0-11d1-b245-5ffdce74fad2"})"));
  // The same UUID under two kinds names two different resources, so equality has to include the
  // kind.
  EXPECT_NE(EdgeClusterResource{EdgeClusterResource::NatGateway{ID}},
            EdgeClusterResource{EdgeClusterResource::FloatingIp{ID}});
  EXPECT_EQ(record::declared_name(EdgeClusterKind::FloatingIpDecap), "FloatingIpDecap");
}

// The dedicated kinds refuse each other's resource, while Shared accepts both. Binding a floating
// IP to a NAT gateway cluster is therefore turned down.
TEST(EdgeCluster, EachKindBindsItsOwnResources) {
  const EdgeClusterResource nat = EdgeClusterResource::NatGateway{ID};
  const EdgeClusterResource floating = EdgeClusterResource::FloatingIp{ID};
  const struct {
    EdgeClusterKind kind;
    bool nat, floating;
  } cases[] = {{EdgeClusterKind::NatGateway, true, false},
               {EdgeClusterKind::FloatingIpDecap, false, true},
               {EdgeClusterKind::Shared, true, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(edge_cluster_binds(c.kind, nat), c.nat) << wire_name(c.kind);
    EXPECT_EQ(edge_cluster_binds(c.kind, floating), c.floating) << wire_name(c.kind);
  }
}

TEST(NatGateway, TheLifecycleMovesOnlyAlongItsEdges) {
  using enum NatGatewayState;
  const NatGatewayState all[] = {Pending, Materializing, Active, Degraded,
                                 Reaping, Failed,        Unknown};
  // Each state's successors besides itself, in the order of `all`.
  const std::pair<NatGatewayState, std::set<NatGatewayState>> edges[] = {
      {Pending, {Materializing, Reaping}},
      {Materializing, {Pending, Active, Failed}},
      {Active, {Degraded, Reaping}},
      {Degraded, {Active, Reaping, Failed}},
      {Reaping, {Pending, Failed}},
      {Failed, {Pending, Reaping}},
      {Unknown, {}},
  };
  // Tries all 49 pairs, so an edge added to or removed from the lifecycle fails here until the
  // table is changed to match.
  for (const auto& [from, successors] : edges) {
    for (const NatGatewayState to : all) {
      // Staying in place is allowed for every state but Unknown. Unknown has no way out, and no
      // successor set lists it, so there is no way in either.
      const bool allowed = successors.contains(to) || (from == to && from != Unknown);
      EXPECT_EQ(nat_gateway_transition_allowed(from, to), allowed)
          << nat_gateway_state_name(from) << " -> " << nat_gateway_state_name(to);
    }
  }
}

TEST(NatGateway, AStateMoveChecksItsClaimAndTakesOrDropsTheLease) {
  const Time now = Time::from_unix(1'800'000'000);
  // The state is left at its default, Pending, and there is no claim yet.
  NatGatewayRecord gateway{.id = ID, .placement_epoch = 4};
  const NatGatewayClaim behind{.token = OTHER, .placement_epoch = 3};
  const NatGatewayClaim current{.token = OTHER, .placement_epoch = 4};
  // The snapshot shows that a refused move changes nothing in the record. An unexpected success
  // returns "accepted", which then fails the message comparison.
  const auto refusal = [&](NatGatewayState from, NatGatewayState to, NatGatewayClaim claim) {
    const NatGatewayRecord before = gateway;
    auto moved = gateway.move_state(from, to, claim, "why", now);
    EXPECT_EQ(gateway, before);
    return moved ? std::string("accepted") : moved.error().message();
  };
  using enum NatGatewayState;
  // Each refusal isolates one check. Active to Reaping is a legal edge, but the gateway is
  // Pending; the next uses a legal edge with a claim one epoch behind; the last has a good claim
  // but an edge that does not exist.
  EXPECT_EQ(refusal(Active, Reaping, current),
            fmt::format("conflict: nat gateway {} is Pending, not Active", ID.to_string()));
  EXPECT_EQ(
      refusal(Pending, Materializing, behind),
      fmt::format("conflict: nat gateway {} moved to epoch 4, claim carries 3", ID.to_string()));
  EXPECT_EQ(refusal(Pending, Active, current),
            "conflict: nat gateway state Pending -> Active is not a legal transition");

  ASSERT_TRUE(gateway.move_state(Pending, Materializing, current, "placing", now));
  EXPECT_EQ(gateway.claim, current);
  // The lease runs 1200 seconds from the time passed in, not from a clock read inside the call.
  EXPECT_EQ(gateway.claim_expires_at, now + 1200s);
  // A repeat is recognised by the state reached together with the whole claim, so another token at
  // the same epoch does not pass as a retry.
  EXPECT_TRUE(gateway.replays(Materializing, current));
  EXPECT_FALSE(gateway.replays(Materializing, NatGatewayClaim{.token = ID, .placement_epoch = 4}));
  // Reaching Active ends the lease, and passing no reason leaves the condition empty.
  ASSERT_TRUE(gateway.move_state(Materializing, Active, current, std::nullopt, now + 1s));
  EXPECT_FALSE(gateway.claim || gateway.claim_expires_at || gateway.condition);

  // A bind must come from a later placement; it renews the lease and raises the generation.
  const NatGatewayZoneRef zone{.instance_id = OTHER, .placement_epoch = 4};
  // Epoch 4 equals the gateway's own, and equal is not later, so the bind is refused; 5 is
  // accepted below.
  EXPECT_FALSE(gateway.bind_zone(OTHER, Ipv4Addr{}, zone, now));
  NatGatewayZoneRef later = zone;
  later.placement_epoch = 5;
  const uint64_t generation = gateway.desired_generation;
  ASSERT_TRUE(gateway.bind_zone(OTHER, Ipv4Addr{}, later, now + 2s));
  EXPECT_EQ(gateway.desired_generation, generation + 1);
  // The move to Active had dropped the lease, so this expiry comes from the bind and counts from
  // the bind's own time.
  EXPECT_EQ(gateway.claim_expires_at, now + 2s + 1200s);
  EXPECT_FALSE(gateway.zones_cleared());
  // The fenced unbind removes the zone and brings the cleared epoch up to the placement, which is
  // what lets zones_cleared turn true.
  gateway.unbind_zone(true, now);
  EXPECT_TRUE(gateway.zones_cleared());
}

}  // namespace
}  // namespace corvel::store
