// The DHCP records: option bytes as numbers within their width, and the defaults of a request.
#include "corveld-store/net/dhcp.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"

namespace corvel::store {
namespace {

// Checks that DHCP option bytes travel as JSON numbers, and that codes and bytes outside 0 to 255
// are refused. An empty value is valid, but a string in place of the byte array is not.
TEST(DhcpOptionRaw, BytesTravelAsNumbersWithinTheirWidth) {
  EXPECT_EQ(record::to_json(DhcpOptionRaw{.code = 15, .value = {97, 46, 98}}),
            R"({"code":15,"value":[97,46,98]})");
  EXPECT_TRUE(record::from_json<DhcpOptionRaw>(R"({"code":15,"value":[]})"));
  for (auto bad : {R"({"code":15,"value":"a.b"})", R"({"code":15,"value":[256]})",
                   R"({"code":256,"value":[]})", R"({"code":-1,"value":[]})"}) {
    EXPECT_FALSE(record::from_json<DhcpOptionRaw>(bad)) << bad;
  }
}

// Lists left out of a request read as empty, but a missing lease time is an error.
TEST(NewDhcpPool, OnlyTheLeaseTimeIsRequired) {
  auto pool = record::from_json<NewDhcpPool>(R"({"lease_seconds_default":3600})");
  ASSERT_TRUE(pool) << pool.error().message();
  EXPECT_TRUE(pool->excluded_ipv4.empty() && pool->additional_options.empty());
  EXPECT_FALSE(record::from_json<NewDhcpPool>(R"({"excluded_ipv4":["10.0.0.1"]})"));
  // 4294967296 is 2^32, one more than an unsigned 32-bit field can hold.
  EXPECT_FALSE(record::from_json<NewDhcpPool>(R"({"lease_seconds_default":4294967296})"));
}

}  // namespace
}  // namespace corvel::store
