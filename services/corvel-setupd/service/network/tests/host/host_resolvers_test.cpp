/*
 * Checks the order and merging of the host's resolvers, on state set for a fake host and a
 * resolv.conf written by the test.
 */
#include "corvel-setupd/service/network/host_resolvers.hpp"

#include <gtest/gtest.h>

#include "corvel-base/file.hpp"
#include "support/standin.hpp"

namespace corvel::setupd {
namespace {

TEST(HostResolvers, TakesTheLeasesThenResolvConfEachServerOnce) {
  const Runner runner(open_host().value());
  EXPECT_EQ(storage::host_resolvers(runner), std::vector<std::string>{});

  testing::set_fake_state("phys", R"([{"link": "igc0", "dhcp_dns": ["192.168.1.1", "9.9.9.9"]},
                             {"link": "igc1"},
                             {"link": "igc2", "dhcp_dns": ["9.9.9.9", "1.1.1.1"]}])");
  ASSERT_TRUE(write_atomic(
      "/etc/resolv.conf", "# kept\nnameserver 1.1.1.1\nnameserver\t8.8.8.8 8.8.4.4\nnameserver\n"));
  EXPECT_EQ(storage::host_resolvers(runner),
            (std::vector<std::string>{"192.168.1.1", "9.9.9.9", "1.1.1.1", "8.8.8.8 8.8.4.4"}));
}

}  // namespace
}  // namespace corvel::setupd
