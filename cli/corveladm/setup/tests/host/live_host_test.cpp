/*
 * Checks the two limits LiveSetupHost puts on a tool, the amount of output and the running time,
 * and that output within both comes back complete. Going past either limit gives an error that
 * names the tool and the limit, and no partial output.
 */
#include <gmock/gmock.h>

#include "corveladm/setup/host.hpp"
#include "host-resources/live/real_host.hpp"
#include "support/standin.hpp"

namespace corveladm::setup {
namespace {

using namespace std::chrono_literals;

TEST(LiveSetupHost, StopsAToolAtWhatItMayPrintAndAtItsLimit) {
  const auto host =
      std::make_shared<host_resources::resources::RealHost>(corvel::open_host().value());
  // 9 MiB, a megabyte past what setup keeps.
  const auto flood = LiveSetupHost(host).run({"sh", "-c", "head -c 9437184 /dev/zero"});
  ASSERT_FALSE(flood) << flood->out.size() << " " << flood->status.to_string();
  EXPECT_EQ(flood.error().joined(), "sh printed more than 8388608 bytes and was stopped");

  corvel::testing::fail_fake({.tool = "zfs", .prefix = {"list"}, .code = 0, .sleep_seconds = 60});
  const auto slow = LiveSetupHost(host, 1s).run({"zfs", "list", "-H", "-o", "name", "zones"});
  ASSERT_FALSE(slow) << slow->out.size() << " " << slow->status.to_string();
  EXPECT_EQ(slow.error().joined(), "zfs ran longer than 1 second and was stopped");

  // Within both, the output is whole.
  EXPECT_EQ(LiveSetupHost(host, 1s).run({"sh", "-c", "head -c 1000 /dev/zero"})->out.size(), 1000u);
}

}  // namespace
}  // namespace corveladm::setup
