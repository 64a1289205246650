/*
 * Walks one name index through claims, renames and releases, with two ids competing for names
 * under one parent. The steps build on each other: the refusals in the middle must leave the index
 * as the first claims made it, or the closing release and rename would fail.
 */
#include "corveld-store/mem/core/names.hpp"

#include <gtest/gtest.h>

#include "corvel-base/random.hpp"
#include "corvel-base/unicode.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store::mem {
namespace {

using Key = std::pair<Uuid, std::string>;

TEST(NameIndex, ClaimRenameAndReleaseKeepOneHolderPerName) {
  MapSeeds seeds(random_bytes);
  auto index = seeds.map<NameIndex<Key>>();
  const Uuid parent = Uuid::random(), a = Uuid::random(), b = Uuid::random();
  const auto taken = [&](const Key& key) {
    return [&] { return conflict("name {} is taken", quote(key.second)); };
  };
  const Key web{parent, "web"}, db{parent, "d\"b"};

  ASSERT_TRUE(claim_name(index, web, a, taken(web)));
  EXPECT_TRUE(claim_name(index, web, a, taken(web)));  // its own name again
  ASSERT_TRUE(claim_name(index, db, b, taken(db)));

  const auto clash = claim_name(index, web, b, taken(web));
  ASSERT_FALSE(clash);
  EXPECT_EQ(clash.error().message(), "conflict: name \"web\" is taken");
  // The target name is a's, so b must not lose its old name on the way to a refusal.
  const auto rename_clash = rename_name(index, db, web, b, taken(web));
  ASSERT_FALSE(rename_clash);
  EXPECT_EQ(index.at(db), b);  // a refused rename keeps the old name
  EXPECT_EQ(index.at(web), a);

  EXPECT_EQ(claim_name(index, db, a, taken(db)).error().message(),
            "conflict: name \"d\\\"b\" is taken");

  release_name(index, web, b);  // not b's to release
  EXPECT_EQ(index.at(web), a);
  release_name(index, web, a);
  // Now that a has let go of the name, b moves to it and its old entry goes, which leaves one
  // entry.
  ASSERT_TRUE(rename_name(index, db, web, b, taken(web)));
  EXPECT_EQ(index.size(), 1U);
  EXPECT_EQ(index.at(web), b);
}

}  // namespace
}  // namespace corvel::store::mem
