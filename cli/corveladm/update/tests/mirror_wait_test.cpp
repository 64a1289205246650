/*
 * Tests the wait for boot service mirrors with a scripted fetch and a manual clock. One case lets
 * the mirrors arrive at different times, the other keeps them short of the target until patience
 * runs out. Captured output shows that a status is printed when it changes and not on each pass.
 */
#include "corveladm/update/mirror_wait.hpp"

#include <gmock/gmock.h>

#include "corvel-channel/types.hpp"
#include "corvel-record/json.hpp"

namespace corveladm::fleet_update {
namespace {

std::string manifest(std::optional<std::string> revision) {
  corvel::channel::ChannelManifest made{.channel = "stable", .revision = std::move(revision)};
  return record::to_json(made);
}

const std::vector<Mirror> MIRRORS = {{"booter-a", Ipv4Addr::parse("10.0.9.1").value()},
                                     {"booter-b", Ipv4Addr::parse("10.0.9.2").value()}};

TEST(MirrorWait, EachStatusChangeIsPrintedOnce) {
  ManualClock clock;
  int passes = 0;
  // Mirrors are asked in list order, so booter-a's request opens a pass and can count it. booter-b
  // reaches r2 on pass 2, booter-a on pass 4.
  const Fetch fetch = [&](const std::string& url) -> Result<std::string> {
    if (url == "http://10.0.9.1/channel.json") {
      ++passes;
      if (passes < 4) return fail("connection refused");
      return manifest("r2");
    }
    return passes < 2 ? manifest(std::nullopt) : manifest("r2");
  };
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(wait_for_mirrors(MIRRORS, "r2", std::nullopt, fetch, clock));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "  mirror booter-a: not answering\n"
            "  mirror booter-b: at an unsealed revision\n"
            "  mirror booter-b: at target\n"
            "  mirror booter-a: at target\n");
  // Four passes have three sleeps of 5s between them.
  EXPECT_EQ(clock.monotonic(), 15s);
}

TEST(MirrorWait, GivesUpAfterTenMinutesNamingThePending) {
  ManualClock clock;
  const Fetch fetch = [](const std::string&) -> Result<std::string> { return manifest("r1"); };
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(wait_for_mirrors(MIRRORS, "r2", std::nullopt, fetch, clock).error().message(),
            "boot service mirrors did not reach the target within 600s: booter-a, booter-b");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "  mirror booter-a: at r1\n  mirror booter-b: at r1\n");
  // The status stays "at r1" throughout, so each mirror has one line for the whole 600s.
  EXPECT_EQ(clock.monotonic(), 600s);
  // An empty list is refused before any fetch, not taken as all mirrors being ready.
  EXPECT_EQ(wait_for_mirrors({}, "r2", std::nullopt, fetch, clock).error().message(),
            "no active boot service with an address; nodes have no mirror to update from");
}

}  // namespace
}  // namespace corveladm::fleet_update
