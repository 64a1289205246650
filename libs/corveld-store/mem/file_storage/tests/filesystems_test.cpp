#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveld-store/contract/file_storage_store.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/services.hpp"
#include "corveld-store/mem/state/storage.hpp"
#include "corveld-store/mem/tests/net_fixture.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

using State = FilesystemState;
using Change = FilesystemChange;
constexpr uint64_t GIB = 1ULL << 30;

class FilesystemTest : public NetTest {
 protected:
  FileStorageStore& files() { return store.file_storage(); }
  const Uuid deployment = id(50), owner = id(60), other = id(61);

  void SetUp() override {
    NetTest::SetUp();
    store.seed([&](Inner& inner) {
      ASSERT_TRUE(inner.storage->dorvafs_deployments.put(
          deployment,
          DorvafsDeployment{
              .id = deployment, .name = "fs", .state = DorvafsDeploymentState::Active}));
    });
  }

  Filesystem filesystem(int n, std::string name = "shared") {
    return {.id = id(n),
            .name = std::move(name),
            .silo_id = silo,
            .tenant_id = tenant,
            .project_id = project,
            .deployment_id = deployment,
            .profile = "standard",
            .size_bytes = 8 * GIB,
            .operation_id = owner,
            .created_at = clock.now(),
            .updated_at = clock.now()};
  }

  UsageTotals project_usage() {
    UsageTotals totals;
    store.inspect(
        [&](const Inner& inner) { totals = inner.ledger->project_usage.find(project)->totals; });
    return totals;
  }
  std::string ledger_json(const Uuid& of) {
    std::string json = "none";
    store.inspect([&](const Inner& inner) {
      const auto& ledgers = inner.ledger->filesystem_ledgers;
      if (const auto found = ledgers.find(of); found != ledgers.end()) {
        json = record::to_json(found->second);
      }
    });
    return json;
  }
};

TEST_F(FilesystemTest, AFilesystemIsChargedFromCreateToDeleteAndItsLedgerFollowsIt) {
  const Uuid fs = files().create_filesystem(filesystem(1)).take().id;
  EXPECT_EQ(project_usage().filesystems, 1U);
  EXPECT_EQ(project_usage().filesystem_bytes, 8 * GIB);
  EXPECT_EQ(ledger_json(fs), "none");

  const Time t1 = clock.now() + std::chrono::hours(1);
  ASSERT_TRUE(files().update_filesystem(fs, Change::State{State::Available, std::nullopt}, t1));
  const auto opened = ledger_json(fs);
  EXPECT_NE(opened, "none");

  // A growth is charged at the pending size while it runs, and steps the ledger when it lands.
  const Time t2 = t1 + std::chrono::hours(1);
  ASSERT_TRUE(files().update_filesystem(fs, Change::ResizeBegin{other, owner, 16 * GIB}, t2));
  EXPECT_EQ(project_usage().filesystem_bytes, 16 * GIB);
  const auto grown = files().update_filesystem(fs, Change::ResizeCommit{other}, t2).take();
  EXPECT_EQ(grown.size_bytes, 16 * GIB);
  EXPECT_EQ(project_usage().filesystem_bytes, 16 * GIB);
  EXPECT_NE(ledger_json(fs), opened);

  // While an attachment names it, it does not enter deletion.
  store.seed([&](Inner& inner) {
    ASSERT_TRUE(inner.services->filesystem_attachments.put(
        id(70), FilesystemAttachment{.id = id(70), .filesystem_id = fs}));
  });
  const Change begin_delete = Change::Begin{id(62), other, State::Deleting};
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(files().update_filesystem(fs, begin_delete, t2)),
                                    "conflict: filesystem shared is attached; detach it first"));
  store.seed([](Inner& inner) { inner.services->filesystem_attachments.erase(id(70)); });
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(files().delete_filesystem(fs)),
                                    "conflict: filesystem shared is available, not deleting"));
  ASSERT_TRUE(files().update_filesystem(fs, begin_delete, t2));
  ASSERT_TRUE(files().delete_filesystem(fs));
  ASSERT_TRUE(files().delete_filesystem(fs));
  EXPECT_EQ(project_usage().filesystems, 0U);
  EXPECT_EQ(project_usage().filesystem_bytes, 0U);
  EXPECT_NE(ledger_json(fs), "none");  // closed and kept
  EXPECT_EQ(store_text(files().get_filesystem(fs)), "not found");
}

TEST_F(FilesystemTest, ACreateIsRefusedWithNothingChanged) {
  ASSERT_TRUE(files().create_filesystem(filesystem(1)));
  auto of_other_tenant = filesystem(3, "elsewhere");
  of_other_tenant.tenant_id = id(999);
  auto on_missing = filesystem(4, "nowhere");
  on_missing.deployment_id = id(998);
  const std::pair<Filesystem, std::string_view> cases[] = {
      {filesystem(1, "again"),
       "conflict: filesystem 00000000-0000-4000-8000-000000000001 already "
       "exists"},
      {filesystem(2), "conflict: a filesystem named shared already exists in this project"},
      {filesystem(2, " shared"), "conflict: filesystem has leading or trailing whitespace"},
      {of_other_tenant, "not found"},
      {on_missing, "conflict: the filesystem's DorvaFS deployment does not exist"},
  };
  for (const auto& [candidate, text] : cases) {
    EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(files().create_filesystem(candidate)), text)
                                << text);
  }
  EXPECT_EQ(files().list_project_filesystems(project).take().size(), 1U);
  EXPECT_TRUE(files().list_project_filesystems(id(997)).take().empty());
  EXPECT_EQ(files().list_filesystems_page(std::nullopt, 0).take().items.size(), 1U);
}

}  // namespace
}  // namespace corvel::store::mem
