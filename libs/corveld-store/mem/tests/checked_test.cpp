#include <gtest/gtest.h>

#include "corveld-store/mem/state/control.hpp"
#include "corveld-store/mem/state/infra.hpp"
#include "corveld-store/mem/state/storage.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// Bodies of no family, run through the frame of a checked store whose broken bodies are heard
// instead of ending the program.
class CheckedMode : public testing::Test {
 protected:
  Result<> write_then_refuse(const Write& write, const std::function<void(Inner&)>& edit) {
    return store.frame().change(write, [&](Inner& inner) -> Result<> {
      edit(inner);
      return conflict("refused");
    });
  }

  std::vector<std::string> broken;
  MemStore store{MemStore::Options{
      .checked = true, .broken = [this](const std::string& why) { broken.push_back(why); }}};
};

TEST_F(CheckedMode, ABodyThatWritesAndThenRefusesFailsWithItsOperationsName) {
  const auto refused = write_then_refuse(writes("test_write_then_refuse"),
                                         [](Inner& inner) { inner.storage->peer_move_seq = 7; });
  EXPECT_EQ(broken,
            std::vector<std::string>{"refused and changed the state: test_write_then_refuse"});
  EXPECT_EQ(store_text(refused),
            "store backend error: refused and changed the state: test_write_then_refuse");

  // A refusal that changed nothing is the body's own.
  broken.clear();
  EXPECT_EQ(store_text(write_then_refuse(writes("test_refuse"), [](Inner&) {})),
            "conflict: refused");
  EXPECT_TRUE(broken.empty());
}

TEST_F(CheckedMode, OnlyWhatAnOperationNamesIsLeftOutOfTheComparison) {
  const Write stamps{writes("test_stamp_then_refuse"), revision_stamp_may_change};
  EXPECT_EQ(store_text(write_then_refuse(
                stamps, [](Inner& inner) { inner.revision_stamp = std::string(16, 'x'); })),
            "conflict: refused");
  EXPECT_TRUE(broken.empty());
  EXPECT_EQ(store.snapshot().revision_stamp, std::string(16, 'x'));

  EXPECT_FALSE(write_then_refuse(stamps, [](Inner& inner) { inner.control->job_queue_seq = 3; }));
  EXPECT_EQ(broken,
            std::vector<std::string>{"refused and changed the state: test_stamp_then_refuse"});
}

TEST_F(CheckedMode, AnIndexCorruptedThroughSeedFailsTheCheckOfTheNextChange) {
  const Uuid zone = Uuid::parse("cccccccc-0000-4000-8000-000000000003").value();
  store.seed([&](Inner& inner) {
    ASSERT_TRUE(inner.infra->infra_zones.put(zone, {.id = zone, .alias = "dns0"}));
    inner.infra->infra_zones.infra_zone_by_alias.entries_for_test()["dns1"] = zone;
  });
  EXPECT_EQ(
      store_text(store.snapshot().check()),
      "store backend error: index infra_zone_by_alias of infra_zones differs from its records");

  EXPECT_FALSE(store.frame().change(writes("test_accept"), [](Inner&) -> Result<> { return {}; }));
  ASSERT_EQ(broken.size(), 1U);
  EXPECT_EQ(broken[0],
            "left an index stale: test_accept: store backend error: index infra_zone_by_alias of "
            "infra_zones differs from its records");
}

TEST(Snapshot, CopiesTheWholeStateAndComparesByValue) {
  MemStore store;
  store.seed([](Inner& inner) { inner.control->job_queue_seq = 4; });
  Inner copy = store.snapshot();
  EXPECT_TRUE(copy == store.snapshot());
  copy.control->job_queue_seq = 5;  // a deep copy: the store keeps its own
  EXPECT_FALSE(copy == store.snapshot());
  EXPECT_EQ(store.snapshot().control->job_queue_seq, 4U);
  EXPECT_FALSE(
      unchanged(store, [&] { store.seed([](Inner& inner) { inner.revision_stamp = "a"; }); }));
}

}  // namespace
}  // namespace corvel::store::mem
