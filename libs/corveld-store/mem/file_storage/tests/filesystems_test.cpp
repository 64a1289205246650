/*
 * Exercises filesystems and their attachments through the public store interface, while checking
 * the usage totals and metering ledgers that the calls move behind it. The fixture seeds an active
 * deployment straight into the state, and its helpers build rows that are valid by default, so a
 * test alters just the field it is about. Refusals are tabled as a candidate with its exact
 * message, and each is wrapped in a check that the store did not change. Later steps rely on rows
 * left by earlier ones, so cases cannot be reordered freely.
 */
#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveld-store/contract/file_storage_store.hpp"
#include "corveld-store/ledger/limits.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/services.hpp"
#include "corveld-store/mem/state/storage.hpp"
#include "corveld-store/mem/tests/net_fixture.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

using State = FilesystemState;
using Change = FilesystemChange;
// Unsigned 64-bit, so products such as `16 * GIB` do not overflow an `int`; `8 * GIB` is the
// 8589934592 seen in the limit messages.
constexpr uint64_t GIB = 1ULL << 30;

class FilesystemTest : public NetTest {
 protected:
  FileStorageStore& files() { return store.file_storage(); }
  // `owner` is the operation that built rows start with, and `other` is the one that takes over in
  // a later change or stands for a wrong one.
  const Uuid deployment = id(50), owner = id(60), other = id(61);

  void SetUp() override {
    // The inherited setup goes first, and the deployment is added to the store it leaves.
    NetTest::SetUp();
    // Written past the contract, with just the fields needed here. It has to be active, as
    // `create_filesystem` demands a deployment that is serving.
    store.seed([&](Inner& inner) {
      ASSERT_TRUE(inner.storage->dorvafs_deployments.put(
          deployment,
          DorvafsDeployment{
              .id = deployment, .name = "fs", .state = DorvafsDeploymentState::Active}));
    });
  }

  // Valid as it stands for one create; a second row in the same project also needs a different
  // name. The state is left at its default, so a test that needs an available filesystem goes
  // through `available`.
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

  // `n` also becomes the last octet of the client address, so it must stay within 255; the network
  // card's id is offset by 100 to keep it apart from the attachment's own.
  FilesystemAttachment attachment(int n, const Uuid& fs, const Uuid& instance) {
    return {.id = id(n),
            .filesystem_id = fs,
            .tenant_id = tenant,
            .project_id = project,
            .instance_id = instance,
            .nic_id = id(n + 100),
            .vpc_id = vpc_id,
            .client_ipv4 = Ipv4Addr::parse(fmt::format("10.0.0.{}", n)).take(),
            .access = FilesystemAccess::Rw,
            .mount_path = "/mnt/shared",
            .operation_id = owner,
            .created_at = clock.now(),
            .updated_at = clock.now()};
  }
  const Uuid vpc_id = id(80);
  /// An available filesystem, made through the store.
  Uuid available(int n, std::string name) {
    // Takes both steps through the store, so usage is charged and the ledger opened as they would
    // be for a real caller.
    const Uuid fs = files().create_filesystem(filesystem(n, std::move(name))).take().id;
    // `EXPECT` rather than `ASSERT`, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(
        files().update_filesystem(fs, Change::State{State::Available, std::nullopt}, clock.now()));
    return fs;
  }
  /// The VPC's gateway set, exporting `fs`, under `set_id`.
  void gateway_set(const Uuid& set_id, const Uuid& fs) {
    // Seeded directly, since the contract used here has no call that makes a gateway set. Export 1
    // is taken by `fs`, so the next id starts at 2.
    store.seed([&](Inner& inner) {
      ASSERT_TRUE(inner.services->nas_gateway_set.put(
          set_id, NasGatewaySet{.id = set_id,
                                .vpc_id = vpc_id,
                                .state = NasGatewaySetState::Active,
                                .exports = {{fs, 1}},
                                .next_export_id = 2}));
    });
  }

  // Dereferences the project's usage row, so it may be called only once a create has been charged
  // to the project. The totals are copied out, because the state is not to be held after `inspect`
  // returns.
  UsageTotals project_usage() {
    UsageTotals totals;
    store.inspect(
        [&](const Inner& inner) { totals = inner.ledger->project_usage.find(project)->totals; });
    return totals;
  }
  // Gives the ledger as text, or `none` without an entry, so a test can tell that a ledger opened
  // or moved without knowing its fields.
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

// Follows one filesystem through its life: charged at create, metered from the time it is
// available, charged at the larger size as soon as a growth begins, and released at delete.
TEST_F(FilesystemTest, AFilesystemIsChargedFromCreateToDeleteAndItsLedgerFollowsIt) {
  const Uuid fs = files().create_filesystem(filesystem(1)).take().id;
  EXPECT_EQ(project_usage().filesystems, 1U);
  EXPECT_EQ(project_usage().filesystem_bytes, 8 * GIB);
  // A create charges usage but opens no ledger; the move to `Available` below does.
  EXPECT_EQ(ledger_json(fs), "none");

  const Time t1 = clock.now() + std::chrono::hours(1);
  ASSERT_TRUE(files().update_filesystem(fs, Change::State{State::Available, std::nullopt}, t1));
  const auto opened = ledger_json(fs);
  EXPECT_NE(opened, "none");

  // A growth is charged at the pending size while it runs, and steps the ledger when it lands.
  const Time t2 = t1 + std::chrono::hours(1);
  // The new operation comes first and the one the row holds second. `owner` was set by the create,
  // and from here on the row belongs to `other`, which the commit must name.
  ASSERT_TRUE(files().update_filesystem(fs, Change::ResizeBegin{other, owner, 16 * GIB}, t2));
  EXPECT_EQ(project_usage().filesystem_bytes, 16 * GIB);
  // Usage stays at 16 GiB: the pending size was charged at the beginning, so the commit adds 0.
  const auto grown = files().update_filesystem(fs, Change::ResizeCommit{other}, t2).take();
  EXPECT_EQ(grown.size_bytes, 16 * GIB);
  EXPECT_EQ(project_usage().filesystem_bytes, 16 * GIB);
  EXPECT_NE(ledger_json(fs), opened);

  // While an attachment names it, it does not enter deletion.
  store.seed([&](Inner& inner) {
    // Put in by hand with two fields, because the deletion check looks at the index by filesystem
    // and at nothing else of the attachment.
    ASSERT_TRUE(inner.services->filesystem_attachments.put(
        id(70), FilesystemAttachment{.id = id(70), .filesystem_id = fs}));
  });
  const Change begin_delete = Change::Begin{id(62), other, State::Deleting};
  // Refused on entry to `Deleting`, so the filesystem stays available and the same change can
  // succeed once the attachment is gone.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(files().update_filesystem(fs, begin_delete, t2)),
                                    "conflict: filesystem shared is attached; detach it first"));
  store.seed([](Inner& inner) { inner.services->filesystem_attachments.erase(id(70)); });
  // Having no attachment is not enough: the filesystem must first have entered deletion.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(files().delete_filesystem(fs)),
                                    "conflict: filesystem shared is available, not deleting"));
  ASSERT_TRUE(files().update_filesystem(fs, begin_delete, t2));
  ASSERT_TRUE(files().delete_filesystem(fs));
  // The repeat finds no row and must not release the usage twice, which the zero totals below
  // confirm.
  ASSERT_TRUE(files().delete_filesystem(fs));
  EXPECT_EQ(project_usage().filesystems, 0U);
  EXPECT_EQ(project_usage().filesystem_bytes, 0U);
  EXPECT_NE(ledger_json(fs), "none");  // closed and kept
  EXPECT_EQ(store_text(files().get_filesystem(fs)), "not found");
}

// Each candidate breaks one rule of the create, and the listings afterwards show that the first
// filesystem alone got in.
TEST_F(FilesystemTest, ACreateIsRefusedWithNothingChanged) {
  ASSERT_TRUE(files().create_filesystem(filesystem(1)));
  auto of_other_tenant = filesystem(3, "elsewhere");
  // The project stays the same, so it exists but belongs to a different tenant; the answer is the
  // plain `not found`.
  of_other_tenant.tenant_id = id(999);
  auto on_missing = filesystem(4, "nowhere");
  on_missing.deployment_id = id(998);
  // In order: a taken id under a free name, a free id under a taken name, a name with a leading
  // space, a foreign tenant and a missing deployment.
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
    // The message is streamed on failure to show which case of the table broke.
    EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(files().create_filesystem(candidate)), text)
                                << text);
  }
  EXPECT_EQ(files().list_project_filesystems(project).take().size(), 1U);
  EXPECT_TRUE(files().list_project_filesystems(id(997)).take().empty());
  // A limit of 0 still yields the one filesystem.
  EXPECT_EQ(files().list_filesystems_page(std::nullopt, 0).take().items.size(), 1U);

  // Every project's filesystems, in id order.
  add_project(tenant, id(70));
  // Created last but with the lowest id, so the list can only match if it is ordered by id and not
  // by age. It also reuses the name `shared`, which is free in the other project.
  auto elsewhere = filesystem(0, "shared");
  elsewhere.project_id = id(70);
  ASSERT_TRUE(files().create_filesystem(elsewhere));
  std::vector<Uuid> all;
  for (const Filesystem& f : files().list_filesystems().take()) all.push_back(f.id);
  EXPECT_EQ(all, (std::vector<Uuid>{id(0), id(1)}));
}

// Caps are checked both when a filesystem is created and when a growth begins, before either is
// charged.
TEST_F(FilesystemTest, LimitsRefuseACreateAndAGrowthWithNothingChanged) {
  store.seed([&](Inner& inner) {
    ProjectCap cap{.tenant_id = tenant, .project_id = project};
    // One filesystem and 12 GiB: the first one of 8 GiB fits under both.
    cap.limits.set(Dimension::Filesystems, Limit::of(1));
    cap.limits.set(Dimension::FilesystemBytes, Limit::of(12 * GIB));
    ASSERT_TRUE(inner.ledger->project_caps.put(project, cap));
  });
  const Uuid fs = available(1, "shared");
  // A second would break both caps, 2 over 1 and 16 GiB over 12; the refusal names the filesystem
  // count.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(files().create_filesystem(filesystem(2, "more"))),
                                    "filesystems limit exceeded (ProjectCap): 1 in use "
                                    "plus 1 requested exceeds 1"));
  const Change grow = Change::ResizeBegin{other, owner, 16 * GIB};
  // The request is the difference and not the new size: 8 GiB in use plus 8 GiB more makes 16,
  // over the cap of 12884901888 bytes, which is 12 GiB.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(files().update_filesystem(fs, grow, clock.now())),
                                    "filesystem_bytes limit exceeded (ProjectCap): 8589934592 "
                                    "in use plus 8589934592 requested exceeds 12884901888"));
}

// Shows that being attached does not stand in the way of a growth, and that a grant writes the
// attachment's address into one gateway set of its VPC.
TEST_F(FilesystemTest, AFilesystemAttachedToTwoInstancesGrowsAndIsGrantedOnItsGateways) {
  const Uuid fs = available(1, "shared");
  const auto opened = ledger_json(fs);
  EXPECT_NE(opened, "none");
  const Uuid vm1 = id(20), vm2 = id(21);
  ASSERT_TRUE(files().create_filesystem_attachment(attachment(1, fs, vm1)));
  ASSERT_TRUE(files().create_filesystem_attachment(attachment(2, fs, vm2)));
  EXPECT_EQ(files().list_filesystem_attachments(fs).take().size(), 2U);
  // Asks for the second instance, so the first one's attachment must not show up.
  EXPECT_EQ(files().list_instance_filesystem_attachments(vm2).take().at(0).id, id(2));

  // The grant lands on the VPC's set of lowest id, once.
  gateway_set(id(91), fs);
  // The lower id is seeded last, so choosing the set that was stored first would give `id(91)` and
  // fail.
  gateway_set(id(90), fs);
  const auto granted = files().grant_filesystem_attachment(id(1), owner, clock.now()).take();
  EXPECT_EQ(granted.id, id(90));
  EXPECT_EQ(granted.generation, 1U);
  // The grant is keyed by attachment id and carries the client address that `attachment(1, ...)`
  // derived from its number.
  EXPECT_EQ(granted.grants.at(id(1)).ipv4.to_string(), "10.0.0.1");
  // A second grant by the same operation finds the entry in place, so the generation stays at 1
  // and the store as it was.
  EXPECT_UNCHANGED(
      store,
      EXPECT_EQ(files().grant_filesystem_attachment(id(1), owner, clock.now()).take().generation,
                1U));

  // Attached, it grows, and its ledger steps.
  const Time later = clock.now() + std::chrono::hours(1);
  // An hour after the ledger opened, still with two attachments in place.
  ASSERT_TRUE(files().update_filesystem(fs, Change::ResizeBegin{other, owner, 16 * GIB}, later));
  EXPECT_EQ(files().update_filesystem(fs, Change::ResizeCommit{other}, later).take().size_bytes,
            16 * GIB);
  EXPECT_NE(ledger_json(fs), opened);
  EXPECT_EQ(project_usage().filesystem_bytes, 16 * GIB);

  // An attachment moves by its own rule; once attached it is granted no more.
  using AChange = FilesystemAttachmentChange;
  const auto attached =
      files()
          .update_filesystem_attachment(
              id(1), AChange::State{FilesystemAttachmentState::Attached, {}}, later)
          .take();
  // The row is stamped with the time passed in, which here lies ahead of the test clock.
  EXPECT_EQ(attached.updated_at, later);
  EXPECT_EQ(files().get_filesystem_attachment(id(1)).take().state,
            FilesystemAttachmentState::Attached);
  ASSERT_TRUE(files().delete_filesystem_attachment(id(2)));
  // Deleting a missing attachment succeeds, as it does for a filesystem.
  ASSERT_TRUE(files().delete_filesystem_attachment(id(2)));
  EXPECT_TRUE(files().list_instance_filesystem_attachments(vm2).take().empty());
}

// Sets up one filesystem for each situation: `fs` with an attachment, `elsewhere` in the middle of
// a resize and `ready` with none. The tables then go through creates, updates and grants that must
// be refused.
TEST_F(FilesystemTest, AttachmentRefusalsChangeNothing) {
  const Uuid fs = available(1, "shared"), elsewhere = available(2, "elsewhere");
  ASSERT_TRUE(files().create_filesystem_attachment(attachment(1, fs, id(20))));
  ASSERT_TRUE(files().create_filesystem_attachment(attachment(2, elsewhere, id(21))));
  const Uuid ready = available(3, "ready");
  // Done after the attachment to `elsewhere` was made, because a filesystem that is resizing takes
  // no new one.
  ASSERT_TRUE(files().update_filesystem(elsewhere, Change::ResizeBegin{other, owner, 9 * GIB},
                                        clock.now()));

  const auto on_missing = attachment(3, id(999), id(22));
  // Covers a missing filesystem, one that is resizing, a repeated instance and two repeated
  // attachment ids. The repeated ids get the same message as a repeated instance, naming the
  // instance that was asked for.
  const std::pair<FilesystemAttachment, std::string_view> creates[] = {
      {on_missing, "not found"},
      {attachment(3, elsewhere, id(22)), "conflict: filesystem elsewhere is resizing"},
      {attachment(3, fs, id(20)),
       "conflict: filesystem 00000000-0000-4000-8000-000000000001 is already attached to instance "
       "00000000-0000-4000-8000-000000000020"},
      {attachment(1, fs, id(22)),
       "conflict: filesystem 00000000-0000-4000-8000-000000000001 is already attached to instance "
       "00000000-0000-4000-8000-000000000022"},
      // An id another filesystem's attachment holds is refused, not taken over.
      {attachment(2, ready, id(22)),
       "conflict: filesystem 00000000-0000-4000-8000-000000000003 is already attached to instance "
       "00000000-0000-4000-8000-000000000022"},
  };
  for (const auto& [candidate, text] : creates) {
    EXPECT_UNCHANGED(store,
                     EXPECT_EQ(store_text(files().create_filesystem_attachment(candidate)), text)
                         << text);
  }
  // The refused create named this id for `ready`; the row must still point at its first
  // filesystem.
  EXPECT_EQ(files().get_filesystem_attachment(id(2)).take().filesystem_id, elsewhere);

  // 64 attachments fill a filesystem; a repeat of an instance is still named as such.
  for (int n = 100; n < 164; ++n) {
    // `n` runs from 100 to 163, which makes 64 attachments for the instances `id(300)` to
    // `id(363)` and keeps the address octet within range.
    ASSERT_TRUE(files().create_filesystem_attachment(attachment(n, ready, id(n + 200))));
  }
  // `id(22)` is new to `ready`, so the count is what refuses it.
  EXPECT_UNCHANGED(
      store,
      EXPECT_EQ(store_text(files().create_filesystem_attachment(attachment(3, ready, id(22)))),
                "conflict: filesystem 00000000-0000-4000-8000-000000000003 has "
                "64 attachments, the most it may have"));
  // `id(300)` was attached by the first turn of the loop. The filesystem is full as well, so the
  // message shows that the repeat is reported ahead of the count.
  EXPECT_UNCHANGED(
      store,
      EXPECT_EQ(store_text(files().create_filesystem_attachment(attachment(3, ready, id(300)))),
                "conflict: filesystem 00000000-0000-4000-8000-000000000003 is "
                "already attached to instance "
                "00000000-0000-4000-8000-000000000300"));

  using AChange = FilesystemAttachmentChange;
  // Moves attachment 1 out of attaching, which both the update cases and the grant cases below
  // depend on.
  ASSERT_TRUE(files().update_filesystem_attachment(
      id(1), AChange::State{FilesystemAttachmentState::Detaching, {}}, clock.now()));
  // The last case names `id(64)` as the operation it replaces, but the row is held by `owner`, so
  // the caller is told to read it again.
  const std::tuple<Uuid, AChange, std::string_view> updates[] = {
      {id(998), AChange::State{}, "not found"},
      {id(1), AChange::State{FilesystemAttachmentState::Attached, {}},
       "conflict: attachment 00000000-0000-4000-8000-000000000001 is detaching"},
      {id(1), AChange::Begin{id(63), id(64), FilesystemAttachmentState::Attaching},
       "conflict: attachment 00000000-0000-4000-8000-000000000001 changed; read it again"},
  };
  for (const auto& [target, change, text] : updates) {
    EXPECT_UNCHANGED(
        store,
        EXPECT_EQ(store_text(files().update_filesystem_attachment(target, change, clock.now())),
                  text)
            << text);
  }

  // A grant needs an attaching attachment of its own operation and a gateway set in its VPC.
  const std::tuple<Uuid, Uuid, std::string_view> grants[] = {
      {id(998), owner, "not found"},
      {id(1), owner,
       "conflict: attachment 00000000-0000-4000-8000-000000000001 is no longer being attached"},
      {id(2), other,
       "conflict: attachment 00000000-0000-4000-8000-000000000002 is no longer being attached"},
      {id(2), owner, "not found"},
  };
  // Attachment 1 fails on its state and attachment 2 on its operation, with the same message. The
  // last case passes both checks and gets `not found`, because the VPC has no gateway set yet.
  for (const auto& [target, operation, text] : grants) {
    EXPECT_UNCHANGED(
        store,
        EXPECT_EQ(store_text(files().grant_filesystem_attachment(target, operation, clock.now())),
                  text)
            << text);
  }
  gateway_set(id(90), fs);  // exports another filesystem
  // The set is now found, but its single export is `fs` while attachment 2 belongs to `elsewhere`,
  // so the answer changes from `not found` to a conflict that names both.
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(store_text(files().grant_filesystem_attachment(id(2), owner, clock.now())),
                       "conflict: filesystem 00000000-0000-4000-8000-000000000002 is not "
                       "exported by set 00000000-0000-4000-8000-000000000090"));
}

}  // namespace
}  // namespace corvel::store::mem
