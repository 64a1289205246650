#include "corveld-store/infra/endpoint_convergence.hpp"

#include <gtest/gtest.h>

namespace corvel::store {
namespace {

const Uuid EPOCH = Uuid::parse("0f7d3e2a-9a43-4b8e-8a55-3b7f0a6c2d19").take();
const Uuid ZONE = Uuid::parse("a1b2c3d4-0000-4000-8000-00000000000a").take();
const Uuid OTHER_ZONE = Uuid::parse("a1b2c3d4-0000-4000-8000-00000000000b").take();
const Time T0 = Time::from_unix(1'800'000'000);

EndpointPush push(Uuid epoch = EPOCH) {
  return {.infra_zone_id = ZONE,
          .epoch = epoch,
          .metadata = {{"corvel:b", "2"}, {"corvel:a", "1"}},
          .pushed_at = T0,
          .push_value = 7};
}

std::string outcome(const PushDecision& decision) {
  if (const auto* refused = std::get_if<PushRefused>(&decision)) return refused->message;
  return std::holds_alternative<std::monostate>(decision) ? "proceed" : "repeat";
}

TEST(EndpointConvergence, JobIdIsTheVersion5UuidOfTheZoneBytes) {
  // uuid.UUID(bytes=sha1(epoch.bytes + zone.bytes).digest()[:16], version=5), as uuid5 does.
  EXPECT_EQ(endpoint_job_id(EPOCH, ZONE).to_string(), "d5e41591-1237-5af3-8967-83cb6917b574");
  EXPECT_EQ(endpoint_desired({}).take(), "{}");
  EXPECT_EQ(endpoint_desired(push().metadata).take(), R"({"corvel:a":"1","corvel:b":"2"})");
  EXPECT_EQ(superseded_reason(ZONE),
            "superseded by job a1b2c3d4-0000-4000-8000-00000000000a before an agent claimed it");
}

TEST(EndpointConvergence, PushDecisions) {
  const auto desired = endpoint_desired(push().metadata).take();
  auto stored = pushed_record(std::nullopt, push(), desired);
  auto rewritten = stored;
  rewritten.converged = true;
  rewritten.console_retreat = T0;
  auto elsewhere = stored;
  elsewhere.infra_zone_id = OTHER_ZONE;
  const auto fresh = Uuid::random();
  const std::string changed =
      "zone a1b2c3d4-0000-4000-8000-00000000000a's endpoint record changed since it was read";

  struct Case {
    std::optional<InfraZoneEndpointConvergence> stored, read;
    EndpointPush push;
    std::string desired, result;
  };
  const Case cases[] = {
      {stored, stored, push(Uuid{}), desired,
       "a push to zone a1b2c3d4-0000-4000-8000-00000000000a needs a fresh epoch"},
      {std::nullopt, elsewhere, push(fresh), desired,
       "the record a push to zone a1b2c3d4-0000-4000-8000-00000000000a was decided from is zone "
       "a1b2c3d4-0000-4000-8000-00000000000b's"},
      {std::nullopt, stored, push(fresh), desired, changed},
      {std::nullopt, std::nullopt, push(fresh), desired, "proceed"},
      {stored, std::nullopt, push(fresh), desired, changed},
      {stored, stored, push(fresh), desired, "proceed"},
      {rewritten, stored, push(fresh), desired, changed},
      {rewritten, stored, push(), desired, "repeat"},
      {rewritten, std::nullopt, push(), desired, "repeat"},
      {stored, stored, push(), "{}",
       "epoch 0f7d3e2a-9a43-4b8e-8a55-3b7f0a6c2d19 of zone a1b2c3d4-0000-4000-8000-00000000000a "
       "was already used by another push"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(outcome(decide_push(c.stored, c.read, c.push, c.desired)), c.result) << i;
  }
}

TEST(EndpointConvergence, NewPushKeepsTheMarkersAndStartsUnconverged) {
  auto previous = pushed_record(std::nullopt, push(), "{}");
  previous.plaintext_api_retreat = T0;
  previous.console_retreat = T0 + std::chrono::seconds(5);
  previous.converged = true;
  const auto epoch = Uuid::random();
  auto next = pushed_record(previous, push(epoch), "{\"x\":\"y\"}");
  EXPECT_EQ(next.plaintext_api_retreat, previous.plaintext_api_retreat);
  EXPECT_EQ(next.console_retreat, previous.console_retreat);
  EXPECT_FALSE(next.converged);
  EXPECT_EQ(next.epoch, epoch);
  EXPECT_EQ(next.job_id, endpoint_job_id(epoch, ZONE));
  EXPECT_EQ(next.push_value, 7u);
}

TEST(EndpointConvergence, RewritesMayOnlyMoveForward) {
  const auto expected = pushed_record(std::nullopt, push(), "{}");
  auto with = [&](auto change) {
    auto next = expected;
    change(next);
    return next;
  };
  auto rewrite = [&](const std::optional<InfraZoneEndpointConvergence>& stored,
                     const InfraZoneEndpointConvergence& from,
                     const InfraZoneEndpointConvergence& next) {
    auto result = check_rewrite(stored, from, next);
    return result ? (*result ? "store" : "nothing") : result.error().message();
  };
  const auto marked = with([](auto& r) { r.plaintext_api_retreat = T0; });
  const auto converged = with([](auto& r) { r.converged = true; });
  const std::string zone = "a1b2c3d4-0000-4000-8000-00000000000a";

  EXPECT_EQ(rewrite(std::nullopt, expected, marked),
            "conflict: zone " + zone + "'s endpoint record changed since it was read");
  EXPECT_EQ(rewrite(marked, converged, marked), "nothing");
  EXPECT_EQ(rewrite(converged, expected, marked),
            "conflict: zone " + zone + "'s endpoint record changed since it was read");
  EXPECT_EQ(rewrite(expected, expected, marked), "store");
  EXPECT_EQ(rewrite(expected, expected, converged), "store");
  EXPECT_EQ(rewrite(expected, expected, with([](auto& r) {
                      r.push_value = 9, r.pushed_at = T0 + std::chrono::hours(1);
                    })),
            "store");
  EXPECT_EQ(rewrite(expected, expected, with([](auto& r) { r.desired = "{\"a\":\"b\"}"; })),
            "conflict: a rewrite of zone " + zone +
                "'s endpoint record cannot change the push it tracks");
  auto both = with([](auto& r) { r.plaintext_api_retreat = T0, r.console_retreat = T0; });
  EXPECT_EQ(
      rewrite(both, both, expected),
      "conflict: zone " + zone + "'s plaintext API retreat marker cannot be cleared or moved");
  EXPECT_EQ(rewrite(both, both, with([](auto& r) { r.plaintext_api_retreat = T0; })),
            "conflict: zone " + zone + "'s console retreat marker cannot be cleared or moved");
  EXPECT_EQ(rewrite(converged, converged, expected),
            "conflict: zone " + zone + "'s endpoint record cannot go back from converged");
}

}  // namespace
}  // namespace corvel::store
