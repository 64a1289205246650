// The state machine of a stored load balancer: its changes, the derived state and the view.
#include <gtest/gtest.h>

#include "corvel-base/format.hpp"
#include "corvel-record/json.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/services/load_balancer.hpp"

namespace corvel::store {
namespace {

using State = LoadBalancerState;
using Change = LoadBalancerChange;

// Records start at T0 and changes are applied at T1, so a record stamped T1 must have been stamped
// by the change. Both are fixed, so the results don't depend on the clock.
const Time T0 = Time::from_unix(1'800'000'000);
const Time T1 = T0 + std::chrono::seconds(60);

// Pads n with zeros to twelve digits, so id(1) ends in 000000000001. A negative n would put a
// minus sign into the text and break the UUID form.
Uuid id(int n) {
  return Uuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", n)).take();
}
const Uuid ZONE = id(50), ZONE2 = id(51), FIP = id(60), FIP2 = id(61);

// The single route points at pool "web", which record() defines, so the listener and its pool
// agree.
LbListener listener(uint16_t port) {
  return {.port = port, .protocol = LbProtocol::Http, .routes = {{.pool = "web"}}};
}

// The three counters start at different values (4, 9 and 2), so a check that reads the wrong one
// fails. The condition "as read" shows later whether a change kept, replaced or cleared it.
LoadBalancer record(State state = State::Serving) {
  return {.id = id(1),
          .name = "front",
          .spec = {.listeners = {listener(80)}, .pools = {{.name = "web", .port = 8080}}},
          .revision = 4,
          .generation = 9,
          .spec_generation = 2,
          .state = state,
          .condition = "as read",
          .created_at = T0,
          .updated_at = T0};
}

// Folds success and refusal into one string, so a single comparison covers both and a mismatch
// prints the refusal text.
std::string outcome(const Result<>& result) {
  return result ? "<accepted>" : result.error().message();
}

/// Applies at the record's own generation; a refusal must leave the JSON as it was.
std::string apply(LoadBalancer& lb, const Change& change) {
  // Both copies are taken before the call because the change edits lb in place.
  const auto before = record::to_json(lb);
  const auto generation = lb.generation;
  auto applied = apply_load_balancer_change(lb, lb.generation, change, T1);
  if (!applied) {
    EXPECT_EQ(record::to_json(lb), before);
  } else {
    // Each accepted change must raise the generation by exactly one, even a report that alters no
    // zone.
    EXPECT_EQ(lb.generation, generation + 1);
    EXPECT_EQ(lb.updated_at, T1);
  }
  return outcome(applied);
}

const std::string LB = "load balancer 00000000-0000-4000-8000-000000000001 ";

// Tries every ordered pair of states against the rule in allowed, then checks the list of expected
// states separately.
TEST(LoadBalancerChange, EveryStateMove) {
  const auto all = record::members_of<State>();
  for (const auto from : all) {
    for (const auto to : all) {
      auto lb = record(from);
      // Passing all states as the expected ones keeps that check from refusing, so only the rule
      // about moves decides the result.
      const auto got = apply(lb, Change::Transition{all, "why", to});
      // Unknown can be neither left nor entered, and staying in any other state is accepted.
      // Otherwise Deleting has no way out and Provisioning no way back in: Failed to Ready passes,
      // while Ready to Provisioning and Deleting to Failed are refused.
      const bool allowed = from != State::Unknown && to != State::Unknown &&
                           (from == to || (from != State::Deleting && to != State::Provisioning));
      EXPECT_EQ(got,
                allowed ? "<accepted>" : fmt::format("{}cannot move from {} to {}", LB, from, to))
          << fmt::format("{} -> {}", from, to);
      if (allowed) {
        EXPECT_EQ(lb.state, to);
        EXPECT_EQ(lb.condition, "why");
      }
    }
  }
  auto lb = record(State::Failed);
  // An empty list matches no state, so even Failed to Failed, an allowed move, is refused.
  EXPECT_EQ(apply(lb, Change::Transition{{}, std::nullopt, State::Failed}),
            LB + "is failed, not one of the expected states");
  EXPECT_EQ(apply(lb, Change::Transition{{State::Ready}, std::nullopt, State::Ready}),
            LB + "is failed, not one of the expected states");
  EXPECT_EQ(apply(lb, Change::Transition{{State::Failed}, std::nullopt, State::Failed}),
            "<accepted>");
  // A transition without a condition clears the old one instead of keeping "as read".
  EXPECT_EQ(lb.condition, std::nullopt);
}

TEST(LoadBalancerChange, FencesAndDeletion) {
  auto lb = record();
  // Calls the function directly because apply() passes the current generation and so can't produce
  // a stale one.
  EXPECT_EQ(outcome(apply_load_balancer_change(lb, 7, Change::Recompile{}, T1)),
            LB + "moved to generation 9 (expected 7)");
  // The number inside UpdateSpec is compared with spec_generation, here 2, and not with the
  // record's generation of 9.
  EXPECT_EQ(apply(lb, Change::UpdateSpec{lb.spec, 1}),
            LB + "was changed by another update (generation 2, expected 1)");
  auto spec = lb.spec;
  spec.listeners.push_back(listener(81));
  EXPECT_EQ(apply(lb, Change::UpdateSpec{spec, 2}), "<accepted>");
  // One spec update raises all three counters: 4 to 5, 9 to 10 and 2 to 3.
  EXPECT_EQ(std::tuple(lb.revision, lb.generation, lb.spec_generation), std::tuple(5, 10, 3));
  // Without an expected number the spec fence is skipped, so the update goes through whatever
  // spec_generation is.
  EXPECT_EQ(apply(lb, Change::UpdateSpec{lb.spec, std::nullopt}), "<accepted>");
  EXPECT_EQ(apply(lb, Change::Recompile{}), "<accepted>");
  // Over the spec update and the recompile together, revision and generation rise by two but
  // spec_generation by one.
  EXPECT_EQ(std::tuple(lb.revision, lb.generation, lb.spec_generation), std::tuple(7, 12, 4));
  EXPECT_EQ(apply(lb, Change::SetPoolNotes{{"one stopped"}}), "<accepted>");
  EXPECT_EQ(lb.pool_notes, std::vector<std::string>{"one stopped"});

  auto deleting = record(State::Deleting);
  deleting.incarnations = {{.instance_id = ZONE}, {.instance_id = ZONE2}};
  deleting.floating_ip_id = FIP;
  // The expected spec generation of 0 is stale too, yet the refusal names the deletion, so that
  // check comes before the spec fence.
  for (const Change& change : {Change{Change::UpdateSpec{deleting.spec, 0}},
                               Change{Change::SetPoolNotes{}}, Change{Change::Recompile{}}}) {
    EXPECT_EQ(apply(deleting, change), LB + "is being deleted");
  }
  // While deleting, a record may let go of zones and its floating IP but may not gain any. A new
  // instance is refused here, and so is a swap to FIP2 below, although that one also drops both
  // zones.
  EXPECT_EQ(apply(deleting, Change::SetIncarnations{{{.instance_id = id(52)}}, std::nullopt}),
            LB + "is being deleted");
  EXPECT_EQ(apply(deleting, Change::SetIncarnations{{}, FIP2}), LB + "is being deleted");
  // Keeping one of the two zones and the same address only shrinks the record, so it passes; the
  // next change lets go of the rest.
  EXPECT_EQ(apply(deleting, Change::SetIncarnations{{{.instance_id = ZONE2}}, FIP}), "<accepted>");
  EXPECT_EQ(apply(deleting, Change::SetIncarnations{{}, std::nullopt}), "<accepted>");
  EXPECT_TRUE(deleting.incarnations.empty());
  EXPECT_EQ(deleting.floating_ip_id, std::nullopt);

  auto direct = record();
  // With a direct address already set, adding a floating IP must be refused even though the record
  // isn't being deleted.
  direct.external_ip_id = id(70);
  EXPECT_EQ(apply(direct, Change::SetIncarnations{{}, FIP}),
            LB + "cannot use both a direct external address and a floating IP");

  auto full = record();
  // One more step would wrap the counter to 0, so the change is refused. Revision is tested
  // separately below, as a recompile raises both.
  full.generation = UINT64_MAX;
  EXPECT_EQ(apply(full, Change::Recompile{}),
            "conflict: load balancer 00000000-0000-4000-8000-000000000001 is at its last "
            "generation");
  full = record();
  full.revision = UINT64_MAX;
  EXPECT_EQ(apply(full, Change::Recompile{}),
            "conflict: load balancer 00000000-0000-4000-8000-000000000001 is at its last "
            "revision");
}

// The default revision 4 equals the generation that seen() reports, so a listener counts as up to
// date unless a test changes one of them.
LbListenerDelivery delivery(uint16_t port, uint64_t revision = 4) {
  return {.port = port, .revision = revision};
}

// Starts from an observation with nothing wrong and lets edit spoil one field, so each table row
// shows just the fault it tests.
LbListenerObservation seen(uint16_t port, auto edit) {
  LbListenerObservation o{
      .port = port, .phase = "serving", .generation = 4, .accepting = true, .healthy_backends = 1};
  edit(o);
  return o;
}

LbListenerObservation healthy(uint16_t port) {
  return seen(port, [](auto&) {});
}

// Runs derive_state() over records that differ in what was delivered to the zone and what it
// observed, comparing the state and the exact condition text.
TEST(DeriveState, EachRowOfTheTable) {
  // The spec wants listeners 80 and 81 in one zone that has reported. Deliveries and observations
  // are passed separately, so a listener can be missing from either.
  const auto with_zone = [](std::vector<LbListenerDelivery> deliveries,
                            std::vector<LbListenerObservation> observed) {
    auto lb = record(State::Ready);
    lb.spec.listeners = {listener(80), listener(81)};
    lb.incarnations = {
        {.instance_id = ZONE, .listeners = deliveries, .observed = observed, .reported_at = T0}};
    return lb;
  };
  // Listener 80 stays healthy, so the fault given to 81 alone decides the result.
  const auto both = [&](LbListenerObservation second) {
    return with_zone({delivery(80), delivery(81)}, {healthy(80), second});
  };
  using D = DerivedState;
  const auto degraded = [](std::string text) { return D{State::Degraded, "Listener 81 " + text}; };
  // One zone that has never reported is enough for Provisioning, even beside one that has, and the
  // old condition stays.
  auto unreported = with_zone({}, {});
  unreported.incarnations[0].reported_at.reset();
  unreported.incarnations.push_back({.instance_id = ZONE2, .reported_at = T0});
  auto no_listeners = both(healthy(81));
  no_listeners.spec.listeners.clear();
  auto no_zone = record(State::Ready);
  // One serving listener out of two gives Degraded, none gives Unavailable, and the sentences are
  // joined in listener order. A listener observed but not delivered counts as not running; one
  // delivered but not observed is starting. An unhealthy backend that is draining is ignored. The
  // phase is compared by case, so "Degraded" still yields Serving.
  const std::pair<LoadBalancer, D> cases[] = {
      {no_zone, D{State::Ready, "as read"}},
      {unreported, D{State::Provisioning, "as read"}},
      {no_listeners, D{State::Unavailable, std::nullopt}},
      {both(healthy(81)), D{State::Serving, std::nullopt}},
      {with_zone({delivery(80)}, {healthy(80), healthy(81)}), degraded("is not running.")},
      {with_zone({delivery(80), delivery(81)}, {healthy(80)}), degraded("is starting.")},
      {both(seen(81, [](auto& o) { o.accepting = false; })),
       degraded("is not accepting connections.")},
      {both(seen(81, [](auto& o) { o.healthy_backends = 0; })),
       degraded("has no healthy backends.")},
      {both(seen(81, [](auto& o) { o.expired = true; })),
       degraded("is running on an expired configuration.")},
      {both(seen(81, [](auto& o) { o.generation = 3; })),
       degraded("is still applying the latest change.")},
      {both(seen(81, [](auto& o) { o.generation.reset(); })),
       degraded("is still applying the latest change.")},
      {both(seen(81, [](auto& o) { o.backends = {{.healthy = false, .draining = false}}; })),
       degraded("has an unhealthy backend.")},
      {both(seen(81, [](auto& o) { o.backends = {{.healthy = false, .draining = true}}; })),
       D{State::Serving, std::nullopt}},
      {both(seen(81, [](auto& o) { o.phase = "degraded"; })),
       degraded("has a route with no healthy backends.")},
      {both(seen(81, [](auto& o) { o.phase = "Degraded"; })), D{State::Serving, std::nullopt}},
      {with_zone({delivery(81)}, {healthy(80), seen(81, [](auto& o) { o.accepting = false; })}),
       D{State::Unavailable,
         "Listener 80 is not running. Listener 81 is not accepting connections."}},
      {with_zone({delivery(80)}, {seen(80, [](auto& o) { o.healthy_backends = 0; })}),
       D{State::Unavailable, "Listener 80 has no healthy backends. Listener 81 is not running."}},
  };
  for (const auto& [lb, want] : cases) {
    // Prints the zones on failure, since the rows have no names.
    EXPECT_EQ(derive_state(lb), want) << record::to_json(lb.incarnations);
  }
}

TEST(LoadBalancerChange, ReportsRewriteTheirZone) {
  auto lb = record();
  EXPECT_EQ(apply(lb, Change::Report{{healthy(80)}, ZONE, T1}), "<accepted>");
  EXPECT_EQ(lb.state, State::Serving);  // no zone: kept
  EXPECT_EQ(lb.condition, "as read");

  // The spec still has only listener 80, so whatever happens to 81 marks its delivery but can't
  // affect the derived state.
  lb.incarnations = {{.instance_id = ZONE, .listeners = {delivery(80), delivery(81)}}};
  auto many = healthy(80);
  // Forty backends exceed what a zone keeps: only 32 are stored.
  many.backends.assign(40, {.address = "10.0.0.5:80", .healthy = true});
  EXPECT_EQ(
      apply(lb, Change::Report{{many, seen(81, [](auto& o) { o.generation.reset(); })}, ZONE, T1}),
      "<accepted>");
  const auto& zone = lb.incarnations[0];
  // Applied is set when the reported generation matches the delivered revision, both 4 here.
  // Listener 81 reports no generation, so it stays unapplied.
  EXPECT_TRUE(zone.listeners[0].applied);
  EXPECT_FALSE(zone.listeners[1].applied);
  EXPECT_EQ(zone.observed[0].backends.size(), 32u);
  EXPECT_EQ(zone.reported_at, T1);
  EXPECT_EQ(lb.state, State::Serving);
  EXPECT_EQ(lb.condition, std::nullopt);

  // An empty report replaces the earlier one, so applied falls back to false. Listener 80 is then
  // delivered but unobserved, and being the only one in the spec it makes the whole record
  // Unavailable.
  EXPECT_EQ(apply(lb, Change::Report{{}, ZONE, T1}), "<accepted>");
  EXPECT_FALSE(lb.incarnations[0].listeners[0].applied);
  EXPECT_EQ(lb.state, State::Unavailable);
  EXPECT_EQ(lb.condition, "Listener 80 is starting.");

  const auto before = record::to_json(lb.incarnations);
  // A report from a zone the record doesn't hold is accepted but leaves the stored zones as they
  // were.
  EXPECT_EQ(apply(lb, Change::Report{{healthy(80)}, ZONE2, T1}), "<accepted>");
  EXPECT_EQ(record::to_json(lb.incarnations), before);

  // A healthy report must not bring a record back from deletion, so the derived state isn't
  // written here.
  lb.state = State::Deleting;
  EXPECT_EQ(apply(lb, Change::Report{{healthy(80)}, ZONE, T1}), "<accepted>");
  EXPECT_EQ(lb.state, State::Deleting);
}

TEST(LoadBalancer, DirectPolicyNicAndView) {
  auto before = record();
  before.incarnations = {{.instance_id = ZONE}};
  auto after = before;
  after.pool_notes = {"note"};
  after.incarnations[0].direct_external_link = "e1000g0";
  // Without a direct external address the differing link doesn't matter, and neither do the notes.
  EXPECT_FALSE(direct_policy_changed(before, after));
  before.external_ip_id = after.external_ip_id = id(70);
  EXPECT_TRUE(direct_policy_changed(before, after));
  // With the zones equal again only the notes differ, and they are no part of the policy.
  after.incarnations = before.incarnations;
  EXPECT_FALSE(direct_policy_changed(before, after));
  after.spec.health_check.fall = 4;
  EXPECT_TRUE(direct_policy_changed(before, after));

  // uuid.uuid5(uuid.UUID("00000000-0000-4000-8000-000000000001"), "direct-external-nic")
  EXPECT_EQ(external_nic_id(id(1)).to_string(), "48fb6501-1745-586f-9ee3-23d552052cce");

  auto lb = record();
  lb.generation = 40;
  lb.spec_generation = 3;
  lb.pool_notes = {"b", "c"};
  // The view shows spec_generation as its generation, so 3 and not 40, and appends the pool notes
  // to the condition with spaces.
  const auto view = lb.view(IpAddr::parse("203.0.113.5").take(), std::nullopt);
  EXPECT_EQ(view.generation, 3u);
  EXPECT_EQ(view.revision, 4u);
  EXPECT_EQ(view.condition, "as read b c");
  EXPECT_FALSE(view.highly_available);
  lb.condition.reset();
  // With no condition the notes stand alone without a leading space; with neither, the result is
  // empty optional and not an empty string.
  EXPECT_EQ(lb.view(std::nullopt, std::nullopt).condition, "b c");
  lb.pool_notes.clear();
  EXPECT_EQ(lb.view(std::nullopt, std::nullopt).condition, std::nullopt);
}

}  // namespace
}  // namespace corvel::store
