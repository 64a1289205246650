/*
 * Exercises the cutting of id-ordered pages from three sources: an unsorted vector of ids, an
 * ordered set of ids and a table kept by id. The vector result serves as the reference for the
 * other two. The remaining tests pin the edges: clamped limits, empty pages, and ids whose record
 * no longer exists.
 */
#include "corveld-store/mem/core/page.hpp"

#include <map>

#include <gtest/gtest.h>

#include "corveld-store/mem/core/table.hpp"

namespace corvel::store::mem {
namespace {

// The first byte dominates the order and the last one breaks ties, so id(1, 7) falls between id(1)
// and id(2).
Uuid id(uint8_t first, uint8_t last = 0) {
  Uuid id;
  id.bytes[0] = first;
  id.bytes[15] = last;
  return id;
}

// Ids 1 to n as records of their own first byte; the order handed in is scrambled.
struct Listing {
  std::map<Uuid, int> records;

  explicit Listing(int n) {
    for (int i = n; i >= 1; --i) records[id(static_cast<uint8_t>(i))] = i;
  }
  std::vector<Uuid> ids() const {
    std::vector<Uuid> ids;
    // Inserting each id in the middle breaks the map's order: for three records the list grows as
    // [1], [2, 1], [2, 3, 1]. The page can come out ordered only if index_page sorts it.
    for (const auto& [key, value] : records) ids.insert(ids.begin() + ids.size() / 2, key);
    return ids;
  }
  Page<int> page(std::optional<Uuid> after, size_t limit) const {
    return index_page<int>(ids(), after, limit, MAX_PAGE,
                           [&](const Uuid& key) -> std::optional<int> {
                             const auto found = records.find(key);
                             if (found == records.end()) return std::nullopt;
                             return found->second;
                           });
  }
};

TEST(IndexPage, PagesInIdOrderStrictlyAfterTheCursor) {
  const Listing three(3);
  const auto first = three.page(std::nullopt, 2);
  EXPECT_EQ(first.items, (std::vector{1, 2}));
  EXPECT_EQ(first.count, 2U);
  EXPECT_EQ(first.last, id(2));
  EXPECT_TRUE(first.has_more);

  // Passing the last id of one page as the next cursor continues without repeating or skipping a
  // record.
  const auto second = three.page(first.last, 2);
  EXPECT_EQ(second.items, std::vector{3});
  EXPECT_EQ(second.last, id(3));
  EXPECT_FALSE(second.has_more);

  // A cursor that is no id of the list starts after the ids below it.
  EXPECT_EQ(three.page(id(1, 7), 10).items, (std::vector{2, 3}));
}

// A table kept by id and a set of ids start at the cursor; they cut the same pages as the sort.
TEST(IndexPage, OrderedIdsCutTheSamePagesAsSortedOnes) {
  const Listing five(5);
  PagedTable<int> table;
  std::set<Uuid> ids;
  for (const auto& [key, value] : five.records) {
    ASSERT_TRUE(table.put(key, value));
    ids.insert(key);
  }
  const auto fetch = [&](const Uuid& key) { return table.find(key); };
  // The cursors cover the start, an id that exists, one that falls between two ids, and the last
  // id, after which nothing is left.
  for (const std::optional<Uuid> after : {std::optional<Uuid>{}, std::optional(id(2)),
                                          std::optional(id(2, 1)), std::optional(id(5))}) {
    // Zero is included because it has to be clamped alike for every source, and 9 because it
    // exceeds the five records.
    for (const size_t limit : {0, 2, 3, 9}) {
      const auto sorted = five.page(after, limit);
      for (const auto& page : {index_page<int>(table, after, limit, MAX_PAGE),
                               index_page<int>(ids, after, limit, MAX_PAGE, fetch)}) {
        EXPECT_EQ(page.items, sorted.items);
        EXPECT_EQ(page.count, sorted.count);
        EXPECT_EQ(page.last, sorted.last);
        EXPECT_EQ(page.has_more, sorted.has_more);
      }
    }
  }
}

TEST(IndexPage, AFamilysLargestPageHoldsAndZeroReadsAsOne) {
  EXPECT_EQ(clamp_limit(0, 100), 1U);
  EXPECT_EQ(clamp_limit(100, 100), 100U);
  EXPECT_EQ(clamp_limit(UINT64_MAX, 500), 500U);
}

TEST(IndexPage, EmptyPagesHaveNoCursor) {
  // One listing has records but none after the cursor, the other has none at all; both must look
  // the same to a caller.
  for (const auto& page : {Listing(3).page(id(9), 5), Listing(0).page(std::nullopt, 5)}) {
    EXPECT_TRUE(page.items.empty());
    EXPECT_EQ(page.count, 0U);
    EXPECT_EQ(page.last, std::nullopt);
    EXPECT_FALSE(page.has_more);
  }
}

TEST(IndexPage, LimitsAreClamped) {
  EXPECT_EQ(Listing(3).page(std::nullopt, 0).items.size(), 1U);

  std::vector<Uuid> ids;
  for (uint32_t i = 0; i < 10'001; ++i) {
    Uuid key;
    // The index is spread big-endian over the last two bytes, so the ids are distinct and already
    // ascending: 10'000 is 0x2710 and gives 0x27, 0x10.
    key.bytes[14] = static_cast<uint8_t>(i >> 8);
    key.bytes[15] = static_cast<uint8_t>(i);
    ids.push_back(key);
  }
  // The request for 20'000 is cut to MAX_PAGE, so one of the 10'001 ids remains and has_more must
  // be set.
  const auto page = index_page<int>(ids, std::nullopt, 20'000, MAX_PAGE,
                                    [](const Uuid&) { return std::optional(1); });
  EXPECT_EQ(page.count, 10'000U);
  EXPECT_TRUE(page.has_more);
}

TEST(IndexPage, ARecordThatIsGoneIsLeftOutButCounted) {
  const auto page = index_page<int>(std::vector{id(1), id(2)}, std::nullopt, 5, MAX_PAGE,
                                    [](const Uuid& key) -> const int* {
                                      // Static because the callback returns its address, which
                                      // must outlive the call.
                                      static const int one = 1;
                                      return key == id(1) ? &one : nullptr;
                                    });
  EXPECT_EQ(page.items, std::vector{1});
  EXPECT_EQ(page.count, 2U);
  // The cursor is the last id visited, not the last record returned; otherwise a page whose
  // records are all gone would give no way to move on.
  EXPECT_EQ(page.last, id(2));
}

}  // namespace
}  // namespace corvel::store::mem
