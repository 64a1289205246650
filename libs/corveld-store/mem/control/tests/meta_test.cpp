/*
 * Exercises the metadata calls of the in-memory store, which address a value by scope, object id
 * and key and keep a generation count for each scope and id. The fixture's helpers unwrap results
 * and suit calls that must succeed, while tests that expect a refusal call the store directly and
 * inspect the error. Expected generations run on from one line to the next, so adding or moving a
 * write shifts the numbers after it.
 */
#include <gtest/gtest.h>

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/contract/meta_store.hpp"
#include "corveld-store/mem/mem_store.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

class Meta : public testing::Test {
 protected:
  static MetaValue entry(std::string text) {
    return MetaValue{.value = record::Value(std::move(text)), .updated_by = "system"};
  }
  // Returns the generation after the write, which lets a test check the write and its count in one
  // expectation.
  uint64_t set(MetaScope scope, std::string_view key, std::string text = "v") {
    return meta().set_meta(scope, id, key, entry(std::move(text))).value();
  }
  uint64_t gen(MetaScope scope) { return meta().get_meta_gen(scope, id).value(); }
  MetaStore& meta() { return store.meta(); }

  MemStore store{MemStore::Options{.checked = true}};
  // One id serves every scope, so only the scope keeps the entries of a test apart.
  const Uuid id = Uuid::parse("aaaaaaaa-0000-4000-8000-000000000001").value();
};

TEST_F(Meta, EveryChangeMovesItsObjectsGenerationOnly) {
  // An object that was never written reads as generation 0 rather than as an error.
  EXPECT_EQ(gen(MetaScope::Project), 0U);
  EXPECT_EQ(set(MetaScope::Project, "config/a"), 1U);
  EXPECT_EQ(set(MetaScope::Project, "config/a"), 2U);  // the same value again still counts
  EXPECT_EQ(set(MetaScope::Project, "config/b"), 3U);
  // A delete answers with the new generation just as a write does: three writes, then this, give
  // 4.
  EXPECT_EQ(meta().delete_meta(MetaScope::Project, id, "config/a").value(), 4U);
  EXPECT_EQ(meta().delete_meta(MetaScope::Project, id, "config/b").value(), 5U);
  EXPECT_EQ(gen(MetaScope::Project), 5U);  // the last key gone, the count stays
  EXPECT_EQ(set(MetaScope::Project, "config/c"), 6U);

  // The same id under another scope counts apart.
  EXPECT_EQ(gen(MetaScope::Instance), 0U);
  EXPECT_EQ(set(MetaScope::Tenant, "state/x"), 1U);
  EXPECT_EQ(gen(MetaScope::Project), 6U);
}

TEST_F(Meta, RefusalsChangeNothing) {
  const auto missing = meta().delete_meta(MetaScope::Silo, id, "config/a");
  EXPECT_TRUE(missing.error().find<StoreError>()->is<StoreError::NotFound>());
  set(MetaScope::Silo, "config/a");
  // The object now exists with one key, but deleting another key still fails and leaves its
  // generation at 1.
  EXPECT_FALSE(meta().delete_meta(MetaScope::Silo, id, "config/b"));
  EXPECT_EQ(gen(MetaScope::Silo), 1U);

  // Taken right before the refused call and compared before `gen` runs, since that helper calls
  // the store itself.
  const uint64_t calls = store.store_calls();
  const auto refused = meta().set_meta(MetaScope::Tenant, id, "user-data", entry("x"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().find<StoreError>()->to_string(),
            "conflict: metadata key namespace \"user-data\" is only valid at instance scope");
  EXPECT_EQ(store.store_calls(), calls);  // refused before the lock
  EXPECT_EQ(gen(MetaScope::Tenant), 0U);
  EXPECT_EQ(set(MetaScope::Instance, "user-data"), 1U);
}

TEST_F(Meta, EntriesReadBackInByteOrderOfTheirKeys) {
  // Written out of order, each with its own key as text, so that a read shows which entry it
  // found.
  for (const auto* key : {"state/a", "config/a/b", "config/b", "config/a-b", "config/a"})
    set(MetaScope::Instance, key, key);
  std::vector<std::string> keys;
  for (const auto& [key, value] : meta().list_meta(MetaScope::Instance, id).value())
    keys.push_back(key);
  // A key sorts before its own extensions, and '-' (0x2d) before '/' (0x2f), which puts
  // "config/a-b" ahead of "config/a/b".
  EXPECT_EQ(keys, (std::vector<std::string>{"config/a", "config/a-b", "config/a/b", "config/b",
                                            "state/a"}));
  EXPECT_EQ(meta().get_meta(MetaScope::Instance, id, "config/b").value(), entry("config/b"));
  // Reading an absent key succeeds with no value, whereas deleting one is an error.
  EXPECT_EQ(meta().get_meta(MetaScope::Instance, id, "Not A Key").value(), std::nullopt);
  EXPECT_EQ(meta().get_meta(MetaScope::Project, id, "config/b").value(), std::nullopt);
  EXPECT_TRUE(meta().list_meta(MetaScope::Silo, id).value().empty());
}

}  // namespace
}  // namespace corvel::store::mem
