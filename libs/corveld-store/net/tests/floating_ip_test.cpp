// A floating-IP request names exactly one source of its address.
#include "corveld-store/net/floating_ip.hpp"

#include <gtest/gtest.h>

namespace corvel::store {
namespace {

// Runs floating_ip_source over a table of requests and checks that one selector, be it family,
// network or pool, becomes the matching source variant. Setting none and setting two are both
// conflicts, but with different messages, so a caller can tell a missing choice from a
// contradictory one. Each pairing of two selectors has its own row.
TEST(FloatingIpSource, ExactlyOneSelector) {
  const auto net = Uuid::parse("7d444840-9dc0-11d1-b245-5ffdce74fad2").value();
  const auto pool = Uuid::parse("7d444840-9dc0-11d1-b245-5ffdce74fad3").value();
  const std::string none =
      "conflict: floating ip request must set exactly one of family / "
      "network_id / pool_id";
  const std::string several =
      "conflict: floating ip family / network_id / pool_id are mutually "
      "exclusive";
  const struct {
    std::optional<AddressFamily> family;
    std::optional<Uuid> network_id, pool_id;
    // Holds either the expected source or the exact error text; the alternative in use decides
    // which branch of the loop checks the row.
    std::variant<FloatingIpSource, std::string> want;
  } cases[] = {
      {AddressFamily::V6, {}, {}, FloatingIpSource{FloatingIpSource::Family{AddressFamily::V6}}},
      {{}, net, {}, FloatingIpSource{FloatingIpSource::Network{net}}},
      {{}, {}, pool, FloatingIpSource{FloatingIpSource::Pool{pool}}},
      {{}, {}, {}, none},
      {{}, net, pool, several},
      {AddressFamily::V4, net, {}, several},
      {AddressFamily::V4, {}, pool, several},
  };
  for (const auto& c : cases) {
    auto source = floating_ip_source(
        {.name = "ip", .family = c.family, .network_id = c.network_id, .pool_id = c.pool_id});
    if (const auto* want = std::get_if<FloatingIpSource>(&c.want)) {
      ASSERT_TRUE(source) << source.error().message();
      EXPECT_EQ(*source, *want);
    } else {
      ASSERT_FALSE(source);
      EXPECT_EQ(source.error().message(), std::get<std::string>(c.want));
    }
  }
}

}  // namespace
}  // namespace corvel::store
