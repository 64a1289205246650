// A route's target: the five kinds and nothing else, each with the id it needs.
#include "corveld-store/net/routes.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"

namespace corvel::store {
namespace {

// The kind alone decides what is needed. `nat_gateway` without its id fails, an id without a kind
// fails too, and a surplus member such as `extra` is ignored.
TEST(RouteTarget, OnlyTheFiveKindsEachWithItsId) {
  const struct {
    std::string_view json;
    bool reads;
  } cases[] = {
      {R"({"kind":"blackhole"})", true},
      {R"({"kind":"virtual_gateway","extra":1})", true},
      {R"({"kind":"nat_gateway","nat_gateway_id":"7d444840-9dc0-11d1-b245-5ffdce74fad2"})", true},
      {R"({"kind":"nat_gateway"})", false},
      {R"({"kind":"floating_ip"})", false},
      {R"({"kind":"peering"})", false},
      {R"({"nat_gateway_id":"7d444840-9dc0-11d1-b245-5ffdce74fad2"})", false},
  };
  for (const auto& c : cases) {
    auto target = record::from_json<RouteTarget>(c.json);
    EXPECT_EQ(target.has_value(), c.reads) << c.json;
    // A target that reads must also survive being written and read again, id included.
    if (target)
      EXPECT_EQ(record::from_json<RouteTarget>(record::to_json(*target)).value(), *target);
  }
}

TEST(NewRoute, NeedsATargetButNoDescription) {
  // A null description reads like an absent one.
  auto route = record::from_json<NewRoute>(
      R"({"name":"out","description":null,"destination":"fd00::/8","target":{"kind":"reject"}})");
  ASSERT_TRUE(route) << route.error().message();
  EXPECT_FALSE(route->description);
  EXPECT_TRUE(route->target.is<RouteTarget::Reject>());
  // The route has no default target: a name and destination without one are refused, so traffic is
  // never given an implied way out.
  EXPECT_FALSE(record::from_json<NewRoute>(R"({"name":"out","destination":"10.0.0.0/8"})"));
}

}  // namespace
}  // namespace corvel::store
