#include "corveld-store/mem/lookup.hpp"

#include <map>

#include <gtest/gtest.h>

#include "corveld-store/mem/core/table.hpp"

namespace corvel::store::mem {
namespace {

Uuid id(uint8_t n) {
  Uuid id;
  id.bytes[15] = n;
  return id;
}

struct Disk {
  Uuid project;
  int size = 0;
  Uuid project_of() const { return project; }
  bool operator==(const Disk&) const = default;
};

bool is_not_found(const Error& error) {
  const auto* cause = error.find<StoreError>();
  return cause && cause->is<StoreError::NotFound>();
}

// A table and a plain map answer alike; a record of another parent is as absent as a missing one.
TEST(Lookup, OwnedAnswersNotFoundForAnotherParentsRecord) {
  Table<Disk> table;
  ASSERT_TRUE(table.put(id(1), Disk{id(10), 5}));
  std::map<Uuid, Disk> map{{id(1), Disk{id(10), 5}}};

  EXPECT_EQ(owned(table, id(1), id(10), &Disk::project).value()->size, 5);
  EXPECT_EQ(owned(map, id(1), id(10), &Disk::project_of).value()->size, 5);
  for (const auto& [key, parent] : {std::pair{id(1), id(11)}, std::pair{id(2), id(10)}}) {
    EXPECT_TRUE(is_not_found(owned(table, key, parent, &Disk::project).error()));
    EXPECT_TRUE(is_not_found(owned(map, key, parent, &Disk::project).error()));
  }
  EXPECT_TRUE(is_not_found(stored(table, id(2)).error()));

  // A mutable map gives a mutable record; a table gives a const one.
  stored(map, id(1)).value()->size = 6;
  static_assert(std::is_same_v<decltype(stored(table, id(1))), Result<const Disk*>>);
  EXPECT_EQ(copy_if_stored(map, id(1)), (Disk{id(10), 6}));
  EXPECT_EQ(copy_if_stored(table, id(2)), std::nullopt);
}

}  // namespace
}  // namespace corvel::store::mem
