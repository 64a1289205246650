/*
 * Checks two properties of the seeded hash maps: maps drawn one after another from the same seeds
 * object iterate differently, and a composite key hashes by where its parts divide, not just by
 * their joined text.
 */
#include "corveld-store/mem/core/hash.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvel-base/random.hpp"

namespace corvel::store::mem {
namespace {

TEST(HashMap, EachMapIteratesInAnOrderOfItsOwn) {
  MapSeeds seeds(random_bytes);
  const auto order = [&] {
    auto map = seeds.map<HashMap<uint64_t, int>>();
    for (uint64_t key = 0; key < 64; ++key) map[key] = 0;
    std::vector<uint64_t> keys;
    for (const auto& [key, value] : map) keys.push_back(key);
    return keys;
  };
  EXPECT_NE(order(), order());
}

TEST(HashMap, KeysThatDifferOnlyInWhereTheirPartsSplitHashApart) {
  const SeededHash<std::pair<std::string, std::string>> hash{1, 2};
  // Joined without a boundary, both pairs would read "abc" and collide.
  EXPECT_NE(hash(std::pair{std::string("ab"), std::string("c")}),
            hash(std::pair{std::string("a"), std::string("bc")}));

  MapSeeds seeds(random_bytes);
  auto names = seeds.map<HashMap<std::string, int>>();
  names["a rather long operation name"] = 7;
  // A string_view must hash like the stored std::string for this to find the entry.
  EXPECT_EQ(names.find(std::string_view("a rather long operation name"))->second, 7);
}

}  // namespace
}  // namespace corvel::store::mem
