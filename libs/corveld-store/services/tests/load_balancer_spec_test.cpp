// The checks of a load balancer's spec and create request, and the records' JSON forms.
#include <gtest/gtest.h>

#include "corvel-base/format.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"
#include "corveld-store/services/load_balancer.hpp"

namespace corvel::store {
namespace {

Uuid id(int n) {
  return Uuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", n)).take();
}

// One instance is enough to meet the rule that a pool needs an instance or a tag selector. Its
// default name is the one the default listener routes to.
LbPool pool(std::string name = "web") {
  return {.name = std::move(name), .port = 8080, .instances = {id(1)}};
}

// The single route has no host, so adding another route without one makes a duplicate.
LbListener http(uint16_t port = 80) {
  return {.port = port, .protocol = LbProtocol::Http, .routes = {{.pool = "web"}}};
}

// The smallest valid spec the cases start from. The listener and pool are linked by the name
// \"web\", so renaming or removing one breaks the other.
LoadBalancerSpec spec() {
  return {.listeners = {http()}, .pools = {pool()}};
}

std::string outcome(const Result<>& result) {
  return result ? "<accepted>" : result.error().message();
}

// Works on its own copy, so cases cannot affect one another.
LoadBalancerSpec edit(auto change) {
  auto s = spec();
  change(s);
  return s;
}

// The defaults pass validation, so a case can vary the path, host or statuses alone.
LbHttpCheck probe(std::string path = "/health", std::string host = "web",
                  std::vector<uint16_t> statuses = {200}) {
  return {.path = std::move(path), .host = std::move(host), .expected_statuses = statuses};
}

TEST(LoadBalancerSpec, ValidateTakesTheFirstFaultWithItsText) {
  const std::string ok = "<accepted>";
  // The text speaks of seconds but the fields hold milliseconds: 1000 and 60000 are the accepted
  // ends of the interval, 999 and 60001 the first refused values. A timeout equal to the interval
  // is accepted.
  const std::string range =
      "conflict: The health check is outside the allowed range: interval 1 to 60 seconds, "
      "timeout no longer than the interval, rise and fall 1 to 10.";
  const std::string path =
      "conflict: Pool \"web\" has an invalid health check path. It must start with / and contain "
      "no spaces.";
  // Repeats are counted, not refused: sixteen times 200 is accepted and seventeen times is one too
  // many. Both 100 and 599 are inside the range.
  const std::string statuses =
      "conflict: Pool \"web\" must expect between 1 and 16 HTTP statuses, each from 100 to 599.";
  const auto with_probe = [](LbHttpCheck check) {
    return edit([&](auto& s) { s.pools[0].http_check = check; });
  };
  const auto timing = [](uint64_t interval, uint64_t timeout, uint32_t rise, uint32_t fall) {
    return edit([&](auto& s) { s.health_check = {interval, timeout, rise, fall}; });
  };
  // Ids 100 to 163, distinct from each other and from the id(999) that takes the list to 65.
  // Duplicates would trigger the same refusal and hide which limit was hit.
  std::vector<Uuid> many(64);
  for (int n = 0; n < 64; ++n) many[n] = id(100 + n);
  const auto listeners = [](int count) {
    return edit([&](auto& s) {
      // Replaces the default listener, so the count is exact and 0 gives an empty list. Each gets
      // its own port from 80 up, because a repeated port is refused.
      s.listeners.clear();
      for (int n = 0; n < count; ++n) s.listeners.push_back(http(uint16_t(80 + n)));
    });
  };
  const auto pools = [](int count) {
    return edit([&](auto& s) {
      // Starts at 1 because \"web\" is already there: pools(17) adds p1 to p16. The names differ
      // to stay clear of the duplicate-name refusal.
      for (int n = 1; n < count; ++n) s.pools.push_back(pool(fmt::format("p{}", n)));
    });
  };
  const auto routes = [](int count) {
    return edit([&](auto& s) {
      s.listeners[0].routes.clear();
      for (int n = 0; n < count; ++n) {
        // Distinct hosts h0, h1 and so on, as two routes for one host would be refused for another
        // reason than their number.
        s.listeners[0].routes.push_back({.host = fmt::format("h{}", n), .pool = "web"});
      }
    });
  };
  const auto selectors = [](int count) {
    return edit([&](auto& s) {
      // The selectors are identical, so the accepted row of four also shows that repeats are
      // allowed.
      s.pools[0].selectors.assign(count, LbTagSelector{.tags = {{"role", "web"}}});
    });
  };
  // Rows with two faults fix the order. No listeners with rise 0 reports the listeners, so counts
  // come before timing. The last row, with both ports 0, reports the pool, so pools come before
  // listeners. Host names allow letters of either case, digits, hyphens and dots without looking
  // at their arrangement, so \"We-b..x\" and \"-\" pass; the limit is 253 bytes.
  const std::pair<LoadBalancerSpec, std::string> cases[] = {
      {spec(), ok},
      // counts
      {listeners(8), ok},
      {listeners(9), "conflict: A load balancer needs between 1 and 8 listeners."},
      {listeners(0), "conflict: A load balancer needs between 1 and 8 listeners."},
      {edit([](auto& s) { s.listeners.clear(), s.health_check.rise = 0; }),
       "conflict: A load balancer needs between 1 and 8 listeners."},
      {pools(16), ok},
      {pools(17), "conflict: A load balancer needs between 1 and 16 pools."},
      {edit([](auto& s) { s.pools.clear(); }),
       "conflict: A load balancer needs between 1 and 16 pools."},
      {routes(64), ok},
      {routes(65), "conflict: Listener 80 needs between 1 and 64 routes."},
      {edit([&](auto& s) { s.pools[0].instances = many; }), ok},
      {edit([&](auto& s) { (s.pools[0].instances = many).push_back(id(999)); }),
       "conflict: Pool \"web\" can name at most 64 distinct instances."},
      {edit([](auto& s) { s.pools[0].instances = {id(1), id(1)}; }),
       "conflict: Pool \"web\" can name at most 64 distinct instances."},
      {selectors(4), ok},
      {selectors(5), "conflict: Pool \"web\" can have at most 4 tag selectors."},
      // timing
      {timing(1000, 1000, 1, 1), ok},
      {timing(60000, 1, 10, 10), ok},
      {timing(999, 1, 2, 3), range},
      {timing(60001, 1, 2, 3), range},
      {timing(5000, 0, 2, 3), range},
      {timing(5000, 5001, 2, 3), range},
      {timing(5000, 2000, 0, 3), range},
      {timing(5000, 2000, 2, 11), range},
      // pools
      {edit([](auto& s) { s.pools[0].name = ""; }), "conflict: pool name is empty"},
      {edit([](auto& s) { s.pools.push_back(pool()); }),
       "conflict: Pool \"web\" is defined twice."},
      {edit([](auto& s) { s.pools[0].port = 0; }), "conflict: Pool \"web\" needs a port."},
      {edit([](auto& s) { s.pools[0].instances.clear(); }),
       "conflict: Pool \"web\" needs at least one instance or tag selector."},
      {edit([](auto& s) { s.pools[0].selectors = {LbTagSelector{}}; }),
       "conflict: A tag selector in pool \"web\" must name at least one tag."},
      {with_probe(probe("/")), ok},
      {with_probe(probe("/" + std::string(1023, 'p'))), ok},
      {with_probe(probe("/h\xc3\xa9")), ok},
      {with_probe(probe("")), path},
      {with_probe(probe("health")), path},
      {with_probe(probe("/" + std::string(1024, 'p'))), path},
      {with_probe(probe("/a b")), path},
      {with_probe(probe("/a\tb")), path},
      {with_probe(probe("/a\x7f")), path},
      {with_probe(probe("/", std::string(253, 'h'))), ok},
      {with_probe(probe("/", std::string(254, 'h'))),
       "conflict: \"" + std::string(254, 'h') + "\" is not a valid host name."},
      {with_probe(probe("/", "We-b..x")), ok},
      {with_probe(probe("/", "-")), ok},
      {with_probe(probe("/", "")), "conflict: \"\" is not a valid host name."},
      {with_probe(probe("/", "a_b")), "conflict: \"a_b\" is not a valid host name."},
      {with_probe(probe("/", "a\"b\n\xc3\xa9")),
       "conflict: \"a\\\"b\\n\\u{e9}\" is not a valid host name."},
      {with_probe(probe("/", "web", {100, 599})), ok},
      {with_probe(probe("/", "web", std::vector<uint16_t>(16, 200))), ok},
      {with_probe(probe("/", "web", {})), statuses},
      {with_probe(probe("/", "web", {99})), statuses},
      {with_probe(probe("/", "web", {600})), statuses},
      {with_probe(probe("/", "web", std::vector<uint16_t>(17, 200))), statuses},
      // listeners
      {edit([](auto& s) { s.listeners.push_back(http()); }),
       "conflict: Listener port 80 is invalid or used twice."},
      {edit([](auto& s) { s.listeners[0].port = 0; }),
       "conflict: Listener port 0 is invalid or used twice."},
      {edit([](auto& s) {
         // The routes are cleared as well, to show that the protocol is refused before the routes
         // are counted.
         s.listeners[0].protocol = LbProtocol::Https;
         s.listeners[0].routes.clear();
       }),
       "conflict: HTTPS listeners are not available yet. Use HTTP or TCP."},
      {edit([](auto& s) { s.listeners[0].protocol = LbProtocol::Unknown; }),
       "conflict: Unknown listener protocol."},
      {edit([](auto& s) { s.listeners[0].routes.clear(); }),
       "conflict: Listener 80 needs between 1 and 64 routes."},
      {edit([](auto& s) { s.listeners[0].routes[0].pool = "Web"; }),
       "conflict: Listener 80 routes to pool \"Web\", which is not defined."},
      {edit([](auto& s) { s.listeners[0].routes.push_back({.pool = "web"}); }),
       "conflict: Listener 80 has two routes for the same host."},
      {edit([](auto& s) {
         // Hosts are compared by exact case, and a route with no host is a key of its own, so
         // these three do not collide.
         s.listeners[0].routes = {
             {.host = "a", .pool = "web"}, {.host = "A", .pool = "web"}, {.pool = "web"}};
       }),
       ok},
      {edit([](auto& s) { s.listeners[0].routes[0].host = "a b"; }),
       "conflict: \"a b\" is not a valid host name."},
      {edit([](auto& s) { s.listeners[0].protocol = LbProtocol::Tcp; }), ok},
      {edit([](auto& s) {
         s.listeners[0].protocol = LbProtocol::Tcp;
         s.listeners[0].routes[0].websocket = true;
       }),
       "conflict: TCP listener 80 takes one route with no host and no WebSocket setting."},
      {edit([](auto& s) {
         // Both routes lack a host, so the duplicate is reported before the TCP rule is reached.
         // With a distinct host, as in the next case, the TCP message appears.
         s.listeners[0].protocol = LbProtocol::Tcp;
         s.listeners[0].routes.push_back({.pool = "web"});
       }),
       "conflict: Listener 80 has two routes for the same host."},
      {edit([](auto& s) {
         s.listeners[0].protocol = LbProtocol::Tcp;
         s.listeners[0].routes.push_back({.host = "b", .pool = "web"});
       }),
       "conflict: TCP listener 80 takes one route with no host and no WebSocket setting."},
      {edit([](auto& s) {
         // The pool and the listener are each valid alone; the clash shows only when the
         // listener's route is followed to the pool.
         s.listeners[0].protocol = LbProtocol::Tcp;
         s.pools[0].http_check = probe();
       }),
       "conflict: TCP listener 80 routes to a pool with an HTTP health check."},
      {edit([](auto& s) {
         s.pools[0].port = 0;
         s.listeners[0].port = 0;
       }),
       "conflict: Pool \"web\" needs a port."},
  };
  for (const auto& [s, text] : cases) EXPECT_EQ(outcome(s.validate()), text) << record::to_json(s);
}

TEST(NewLoadBalancer, ValidateAndRetry) {
  const NewLoadBalancer request{.name = "front", .subnet_id = id(5), .spec = spec()};
  // Captures the request by reference but edits a copy, so it can be reused for the retry checks
  // further down.
  const auto with = [&](auto change) {
    auto r = request;
    change(r);
    return r;
  };
  // One text covers two faults: an address on an internal load balancer, and a default-constructed
  // id as the address. The row with id(9) and no pools gets past this check to the spec, so the
  // default exposure does allow a direct address.
  const std::string direct =
      "conflict: A direct address requires a public load balancer and a valid allocation UUID.";
  const std::pair<NewLoadBalancer, std::string> cases[] = {
      {request, "<accepted>"},
      {with([](auto& r) { r.name = std::string(64, 'n'); }),
       "conflict: load balancer name exceeds 63 bytes (64 given)"},
      {with([](auto& r) { r.exposure = LbExposure::Unknown; }), "conflict: Unknown exposure."},
      {with([](auto& r) { r.exposure = LbExposure::Internal, r.address = id(9); }), direct},
      {with([](auto& r) { r.address = Uuid{}; }), direct},
      {with([](auto& r) { r.address = id(9), r.spec.pools.clear(); }),
       "conflict: A load balancer needs between 1 and 16 pools."},
      {with([](auto& r) { r.placement.disk_class = DiskClass::Unknown; }),
       "conflict: Unknown load balancer storage class."},
  };
  for (const auto& [r, text] : cases) EXPECT_EQ(outcome(r.validate()), text) << r.name;

  // Matches the request in name, subnet and spec, with the remaining members left at their
  // defaults, so the first retry is taken as the same create repeated.
  const LoadBalancer stored{.id = id(7),
                            .tenant_id = id(1),
                            .project_id = id(2),
                            .subnet_id = id(5),
                            .name = "front",
                            .spec = spec()};
  EXPECT_EQ(outcome(check_create_retry(stored, id(1), id(2), request)), "<accepted>");
  // Another project gets \"not found\" and not a conflict, so the answer does not reveal that the
  // id is in use.
  EXPECT_EQ(outcome(check_create_retry(stored, id(1), id(3), request)), "not found");
  // A retry has to carry the same content: one changed health check number, or an address the
  // stored record does not have, makes it a different request under a reused identity.
  EXPECT_EQ(outcome(check_create_retry(stored, id(1), id(2),
                                       with([](auto& r) { r.spec.health_check.rise = 3; }))),
            "conflict: load balancer request identity was reused");
  EXPECT_EQ(
      outcome(check_create_retry(stored, id(1), id(2), with([](auto& r) { r.address = id(9); }))),
      "conflict: load balancer request identity was reused");
}

TEST(LoadBalancerSpec, EqualityIsByPositionButTagsByContent) {
  auto a = spec();
  a.pools.push_back(pool("api"));
  auto b = a;
  // The same two pools in another order make a different spec, so reordering counts as a change.
  std::swap(b.pools[0], b.pools[1]);
  EXPECT_NE(a, b);
  auto tags = a;
  // Tags written b then a equal tags written a then b, since a selector compares what it holds and
  // not the order it was given in.
  tags.pools[0].selectors = {{.tags = {{"b", "2"}, {"a", "1"}}}};
  auto same = a;
  same.pools[0].selectors = {{.tags = {{"a", "1"}, {"b", "2"}}}};
  EXPECT_EQ(tags, same);
  auto empty_host = a;
  // A host that is set, even to an empty string, is not the same as no host.
  empty_host.listeners[0].routes[0].host = "";
  EXPECT_NE(empty_host, a);
}

TEST(LoadBalancerJson, DefaultsAndCommandLineValues) {
  // An unfamiliar protocol such as \"quic\" does not stop the read; it becomes Unknown, which
  // validate then refuses. Members left out take their defaults, including the single expected
  // status 200.
  const auto read = record::from_json<LoadBalancerSpec>(
                        R"({"listeners":[{"port":80,"protocol":"quic","routes":[{"pool":"w"}]}],)"
                        R"("pools":[{"name":"w","port":1,"http_check":{"path":"/","host":"h"}}]})")
                        .take();
  EXPECT_EQ(read.health_check, LbHealthCheck{});
  EXPECT_EQ(read.listeners[0].protocol, LbProtocol::Unknown);
  EXPECT_EQ(read.pools[0].http_check->expected_statuses, std::vector<uint16_t>{200});
  EXPECT_EQ(record::to_json(read.pools[0].selectors), "[]");
  EXPECT_EQ(record::to_json(read.listeners[0].routes[0]),
            R"({"host":null,"pool":"w","websocket":false})");
  // Routes have no default, so a listener without them is refused on reading, even for TCP.
  EXPECT_FALSE(record::from_json<LbListener>(R"({"port":80,"protocol":"tcp"})"));
  EXPECT_EQ(record::to_json(LoadBalancerPlacement{}), R"({"cn":null,"disk_class":"generic"})");

  // The text is a format string, so literal braces are doubled and {0} puts the same id in each
  // place. State, spec_generation and placement are left out on purpose, and the checks below show
  // what they fall back to.
  const auto lb = record::from_json<LoadBalancer>(
      fmt::format(R"({{"id":"{0}","tenant_id":"{0}","project_id":"{0}","vpc_id":"{0}",)"
                  R"("subnet_id":"{0}","name":"a","description":"","exposure":"internal",)"
                  R"("replicas":1,"spec":{{"listeners":[],"pools":[]}},"revision":1,)"
                  R"("generation":1,"created_at":"2027-01-15T08:00:00Z",)"
                  R"("updated_at":"2027-01-15T08:00:00Z"}})",
                  id(1).to_string()));
  ASSERT_TRUE(lb) << lb.error().message();
  EXPECT_EQ(lb->state, LoadBalancerState::Provisioning);
  EXPECT_EQ(lb->spec_generation, 0u);
  EXPECT_EQ(lb->placement, LoadBalancerPlacement{});

  const auto incarnation = record::to_json(LbIncarnation{});
  // Two unset members are treated differently: this one is omitted from the JSON, while
  // reported_at is written as null.
  EXPECT_EQ(incarnation.find("direct_external_link"), std::string::npos);
  EXPECT_NE(incarnation.find(R"("reported_at":null)"), std::string::npos);

  // Order matters here as well as content, and Unknown is not offered as a choice although the
  // schema below lists it.
  EXPECT_EQ(offered_exposures(), (std::vector{LbExposure::Public, LbExposure::Internal}));
  EXPECT_EQ(record::cli_help(LbExposure::Internal), "Reachable only at its VPC address");
  const auto states = offered_load_balancer_states();
  ASSERT_EQ(states.size(), 7u);
  EXPECT_EQ(states.back(), LoadBalancerState::Deleting);
  EXPECT_EQ(record::cli_help(LoadBalancerState::Failed),
            "The last operation failed; `condition` says why");

  const auto settings = record::SchemaSettings::data_model();
  const auto exposure = record::schema_of<LbExposure>(settings);
  const auto& entries = *exposure["oneOf"].as_array();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(record::to_json(record::member_of(entries[0], "enum")), R"(["unknown"])");
  const auto state = record::schema_of<LoadBalancerState>(settings);
  const auto& state_entries = *state["oneOf"].as_array();
  ASSERT_EQ(state_entries.size(), 7u);
  // Two values share the first entry, so the number of entries is not the number of states.
  EXPECT_EQ(record::to_json(record::member_of(state_entries[0], "enum")),
            R"(["deleting","unknown"])");
  const auto schema = record::schema_of<LoadBalancerSpec>(settings);
  // The health check has a default, so just the listeners and pools are required.
  EXPECT_EQ(record::to_json(record::member_of(schema, "required")), R"(["listeners","pools"])");
}

}  // namespace
}  // namespace corvel::store
