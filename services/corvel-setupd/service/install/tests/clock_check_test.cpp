#include "corvel-setupd/service/install/clock_check.hpp"

#include <gtest/gtest.h>

namespace corvel::setupd {
namespace {

TEST(Clock, ReadsTheBuildStampAndHintsAtAWrongClock) {
  EXPECT_EQ(clock_check::platform_built("joyent_20250101T000000Z"), 1735689600.0);
  EXPECT_EQ(clock_check::platform_built("a_b_20240715T123005Z"), 1721046605.0);
  EXPECT_EQ(clock_check::platform_built("20240715T123005Z"), 1721046605.0);
  for (std::string_view version :
       {"joyent_20250101T000000", "joyent_20250101", "x_20250101T000000Z_y"})
    EXPECT_EQ(clock_check::platform_built(version), std::nullopt) << version;

  EXPECT_EQ(clock_check::failure_note({}), std::nullopt);
  EXPECT_EQ(clock_check::failure_note({"Certificate Expired"}), std::nullopt);
  EXPECT_EQ(clock_check::failure_note({"ok", "tls: certificate not valid yet here"})->size(), 147u);
}

}  // namespace
}  // namespace corvel::setupd
