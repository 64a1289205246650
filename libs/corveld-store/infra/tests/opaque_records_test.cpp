/*
 * Checks that records keep members they have no field for when read and written again, and that
 * the debug form of an object store does not show its secret key.
 */
#include "corveld-store/infra/opaque_records.hpp"

#include <gtest/gtest.h>

#include "corvel-record/debug.hpp"
#include "corvel-record/json.hpp"

namespace corvel::store {
namespace {

TEST(OpaqueRecords, UnknownMembersRoundTrip) {
  constexpr std::string_view grant =
      R"({"id":"0f7d3e2a-9a43-4b8e-8a55-3b7f0a6c2d19","zone":"dc.example","uses":{"left":2}})";
  auto read = record::from_json<CertRenewalGrant>(grant);
  ASSERT_TRUE(read) << read.error().message();
  // Both sides are parsed before comparing, so spacing is not part of this check; the store below
  // is compared as exact text.
  EXPECT_EQ(*record::from_json(record::to_json(*read)), *record::from_json(grant));

  constexpr std::string_view store =
      R"({"access_key_id":"AK","bucket":"corvel-images","endpoint":"http://10.0.0.9:7480",)"
      R"("region":"us-east-1","secret_access_key":"s3cr3t","path_style":true})";
  auto object_store = record::from_json<ImageObjectStore>(store).take();
  EXPECT_EQ(record::to_json(object_store), store);
  EXPECT_EQ(record::to_debug(object_store).find("s3cr3t"), std::string::npos);
}

}  // namespace
}  // namespace corvel::store
