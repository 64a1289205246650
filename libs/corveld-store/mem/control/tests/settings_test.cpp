/*
 * Checks that the in-memory store keeps one settings value, read and replaced as a whole.
 * `put_settings` replaces it unconditionally; `put_settings_if` takes the value the caller read
 * and the new one, and writes only if the first still equals what is stored.
 */
#include <gtest/gtest.h>

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/contract/settings_store.hpp"
#include "corveld-store/mem/mem_store.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

TEST(Settings, ANewStoreHoldsTheDefaultsAndHandsOutCopies) {
  MemStore store{MemStore::Options{.checked = true}};
  auto& settings = store.settings();
  EXPECT_EQ(settings.get_settings().value(), Settings::defaults());

  Settings written = Settings::defaults();
  written.image_pins_held = {"a", "b"};
  ASSERT_TRUE(settings.put_settings(written));
  auto copy = settings.get_settings().value();
  EXPECT_EQ(copy, written);
  // Changes only the local value; the read that follows must still give what was written.
  copy.image_pins_held.clear();
  EXPECT_EQ(settings.get_settings().value(), written);
}

TEST(Settings, AStaleCopyIsRefusedAndTheFirstWriterStays) {
  MemStore store{MemStore::Options{.checked = true}};
  auto& settings = store.settings();
  const Settings read = settings.get_settings().value();
  // Leaves the stored value equal to `read`, so the conditional write of `first` below can still
  // succeed.
  ASSERT_TRUE(settings.put_settings_if(read, read));  // equal and unchanged: succeeds

  Settings first = read;
  first.network_egress_name_sandboxes = true;
  Settings second = read;
  second.image_pins_held = {"x"};
  ASSERT_TRUE(settings.put_settings_if(read, first));
  // The stored value is `first` by now, so the comparison with `read` fails and `second` is
  // dropped whole, although the two writers changed different fields.
  const auto refused = settings.put_settings_if(read, second);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().find<StoreError>()->to_string(), "conflict: the settings changed");
  // The conflict is the whole error, with no underlying cause attached.
  EXPECT_EQ(refused.error().source(), std::nullopt);
  EXPECT_EQ(settings.get_settings().value(), first);
}

TEST(Settings, ListsCompareInOrder) {
  MemStore store{MemStore::Options{.checked = true}};
  Settings stored = Settings::defaults();
  stored.image_pins_held = {"a", "b"};
  ASSERT_TRUE(store.settings().put_settings(stored));
  Settings reordered = stored;
  reordered.image_pins_held = {"b", "a"};
  // The same two pins in another order do not match. The refusal also leaves `stored` in place,
  // which the next line needs to succeed.
  EXPECT_FALSE(store.settings().put_settings_if(reordered, Settings::defaults()));
  EXPECT_TRUE(store.settings().put_settings_if(stored, Settings::defaults()));
}

}  // namespace
}  // namespace corvel::store::mem
