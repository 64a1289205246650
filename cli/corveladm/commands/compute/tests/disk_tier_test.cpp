/*
 * Pins that tier names match by exact case: `standard` parses, while `Standard` is refused and
 * quoted in the message.
 */
#include "corveladm/commands/compute/disk_tier.hpp"

#include <gtest/gtest.h>

namespace corveladm::commands {
namespace {

TEST(DiskTier, IsMatchedExactly) {
  EXPECT_EQ(parse_tier("standard").ok(), admin::DataDiskTier::Standard);
  EXPECT_EQ(parse_tier("Standard").error().message(),
            R"(tier "Standard" is not performance or standard)");
}

}  // namespace
}  // namespace corveladm::commands
