// What the NIC-tag and pool records need and what they default.
#include "corveld-store/net/nic_tags.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"

namespace corvel::store {
namespace {

constexpr std::string_view A = "7d444840-9dc0-11d1-b245-5ffdce74fad2";
constexpr std::string_view B = "7d444840-9dc0-11d1-b245-5ffdce74fad3";

TEST(NetworkPool, OnlyTheRequestDefaultsItsNetworksAndTheirOrderHolds) {
  // A request may leave out both lists and gets empty ones.
  auto request = record::from_json<NewNetworkPool>(R"({"name":"public"})");
  ASSERT_TRUE(request) << request.error().message();
  EXPECT_TRUE(request->networks.empty() && request->owner_silos.empty());

  // The networks are stored as B, then A. B is the larger id, so a container that sorted them
  // would swap the two and fail the round trip below.
  const auto stored = fmt::format(
      R"({{"id":"{}","name":"public","networks":["{}","{}"],"created_at":"2026-01-02T03:04:05Z",)"
      R"("updated_at":"2026-01-02T03:04:05Z"}})",
      A, B, A);
  auto pool = record::from_json<NetworkPool>(stored);
  ASSERT_TRUE(pool) << pool.error().message();
  // The stored text has no `owner_silos`, which reads as an empty list even in a stored pool.
  EXPECT_TRUE(pool->owner_silos.empty());
  EXPECT_EQ(record::from_json<NetworkPool>(record::to_json(*pool)).value().networks,
            (std::vector{Uuid::parse(B).value(), Uuid::parse(A).value()}));

  // The same gap in `networks` is an error here, so a damaged row cannot pass for a pool that has
  // no networks.
  auto without = record::from_json<NetworkPool>(
      fmt::format(R"({{"id":"{}","name":"p","created_at":"2026-01-02T03:04:05Z",)"
                  R"("updated_at":"2026-01-02T03:04:05Z"}})",
                  A));
  ASSERT_FALSE(without);
  EXPECT_NE(without.error().message().find("missing field `networks`"), std::string::npos);
}

TEST(CnNicTagInventory, AnEmptyListIsCompleteAndAMissingOneIsNot) {
  // An empty `provides` is a real report that the node offers no tags; leaving the member out must
  // not be taken to mean the same.
  EXPECT_TRUE(record::from_json<CnNicTagInventory>(
      fmt::format(R"({{"cn":"{}","provides":[],"published_at":"2026-01-02T03:04:05Z"}})", A)));
  EXPECT_FALSE(record::from_json<CnNicTagInventory>(
      fmt::format(R"({{"cn":"{}","published_at":"2026-01-02T03:04:05Z"}})", A)));
  EXPECT_TRUE(record::from_json<NewNicTag>(R"({"name":"external","mtu":1500})"));
}

}  // namespace
}  // namespace corvel::store
