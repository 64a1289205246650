#include "corveld-quarn/journal.hpp"

#include <latch>
#include <thread>

#include <gmock/gmock.h>

#include "corvel-base/process.hpp"
#include "corveld-quarn/lock.hpp"

namespace corvel::quarn {
namespace {

const Uuid U = Uuid::parse("8D0C2F6A-41B7-4E5C-9F13-5A7E2B9C04D1").value();
constexpr std::string_view DATASET = "zones/8d0c2f6a-41b7-4e5c-9f13-5a7e2b9c04d1";

std::string python_indented(const std::string& json) {
  const auto run = run_process(
      {.argv = {"python3", "-c",
                "import json,sys; print(json.dumps(json.loads(sys.stdin.read()), indent=2, "
                "ensure_ascii=False), end='')"},
       .input = json,
       .timeout = 60s});
  EXPECT_TRUE(run && run->status.success());
  return run ? run->out : "";
}

TEST(Journal, FileIsRewrittenAfterEveryStep) {
  const auto dir = TempDir::create().value();
  const Path journals = dir.path() / "run" / "quarn";
  auto journal = ResourceJournal::open(journals, U).value();
  const Path file = journals / "8d0c2f6a-41b7-4e5c-9f13-5a7e2b9c04d1.journal";
  EXPECT_EQ(journal.path(), file);
  EXPECT_EQ(read_file(file).value(),
            "{\n  \"uuid\": \"8d0c2f6a-41b7-4e5c-9f13-5a7e2b9c04d1\",\n  \"entries\": [],\n"
            "  \"finished\": false\n}");

  EXPECT_EQ(journal.plan("zone-config", UndoAction::ZonecfgDeleteForce{U}).value(), 0);
  ASSERT_TRUE(journal.mark_started(0));
  ASSERT_TRUE(journal.mark_done(0));
  EXPECT_EQ(journal.plan("zone-install", UndoAction::ZoneadmUninstallForce{U}).value(), 1);
  ASSERT_TRUE(journal.mark_done(1));
  const size_t data = journal
                          .plan("delegated-dataset",
                                UndoAction::ZfsDestroyRecursive{fmt::format("{}/data", DATASET)})
                          .value();
  ASSERT_TRUE(journal.mark_started(data));
  EXPECT_EQ(read_file(file).value(), read_file("tests/golden/os-zone.journal").value());

  ASSERT_TRUE(journal.plan("odd", UndoAction::RemovePath{"/zones/\"é\"\t\x01"}));
  ASSERT_TRUE(journal.plan("none", UndoAction::Noop{}));
  ASSERT_TRUE(journal.mark_done(99));
  const std::string text = read_file(file).value();
  EXPECT_EQ(text, python_indented(text));
  EXPECT_THAT(text, testing::HasSubstr("\"undo\": \"Noop\"\n"));
  EXPECT_THAT(text, testing::HasSubstr(R"("path": "/zones/\"é\"\t\u0001")"));
  EXPECT_THAT(text, testing::EndsWith("\"finished\": false\n}"));

  std::move(journal).finish_ok();
  EXPECT_FALSE(path_exists(file));
}

TEST(Journal, RollbackTakesTheStepsThatBeganNewestFirst) {
  const auto dir = TempDir::create().value();
  auto journal = ResourceJournal::open(dir.path(), U).value();
  for (const char* name : {"a", "b", "c", "d"}) {
    ASSERT_TRUE(journal.plan(name, UndoAction::ZfsDestroyRecursive{name}));
  }
  ASSERT_TRUE(journal.mark_done(0));
  ASSERT_TRUE(journal.mark_done(1));
  ASSERT_TRUE(journal.mark_started(2));
  std::vector<std::string> undone;
  for (const auto& action : journal.rollback_actions()) undone.push_back(action.debug_text());
  EXPECT_THAT(undone, testing::ElementsAre(R"(ZfsDestroyRecursive { dataset: "c" })",
                                           R"(ZfsDestroyRecursive { dataset: "b" })",
                                           R"(ZfsDestroyRecursive { dataset: "a" })"));

  // A step whose write failed stays planned, and no undo is taken for it.
  const std::string before = read_file(journal.path()).value();
  ASSERT_TRUE(journal.plan("bad", UndoAction::RemovePath{"/tmp/\xff"}).error().message() ==
              "invalid payload: serialize journal: path contains invalid UTF-8 characters");
  EXPECT_EQ(journal.entries().back().state, StepState::Planned);
  EXPECT_EQ(journal.rollback_actions().size(), 3);
  EXPECT_EQ(read_file(journal.path()).value(), before);

  EXPECT_EQ((UndoAction{UndoAction::RemovePath{"/tmp/a\xff\xc3\xa9"}}).debug_text(),
            R"(RemovePath { path: "/tmp/a\xffé" })");
  EXPECT_EQ((UndoAction{UndoAction::ZoneadmUninstallForce{U}}).debug_text(),
            "ZoneadmUninstallForce { uuid: 8d0c2f6a-41b7-4e5c-9f13-5a7e2b9c04d1 }");
  EXPECT_EQ(UndoAction{}.debug_text(), R"(ZfsDestroyRecursive { dataset: "" })");
  EXPECT_EQ((UndoAction{UndoAction::Noop{}}).debug_text(), "Noop");

  std::filesystem::remove(journal.path());
  std::move(journal).finish_ok();
  EXPECT_EQ(ResourceJournal::open("/proc/none", U).error().message(),
            "io /proc/none: No such file or directory (os error 2)");
}

TEST(Journal, ACreationCutOffIsReadBackForItsUndo) {
  const auto dir = TempDir::create().value();
  EXPECT_FALSE(ResourceJournal::left_in(dir.path(), U).value());
  {
    // The program dies here: the journal is never finished.
    auto journal = ResourceJournal::open(dir.path(), U).value();
    ASSERT_TRUE(
        journal.mark_done(journal.plan("zone-config", UndoAction::ZonecfgDeleteForce{U}).value()));
    ASSERT_TRUE(journal.mark_started(
        journal.plan("seed-mount", UndoAction::Umount{"/tmp/lofs-fat16-a"}).value()));
    ASSERT_TRUE(journal.mark_done(
        journal.plan("seed-device", UndoAction::LofiadmDetach{"/dev/zvol/rdsk/z/disk1"}).value()));
    ASSERT_TRUE(journal.mark_started(
        journal.plan("zone-install", UndoAction::ZoneadmUninstallForce{U}).value()));
    ASSERT_TRUE(journal.plan("delegated-dataset", UndoAction::ZfsDestroyRecursive{"zones/d"}));
  }
  auto left = ResourceJournal::left_in(dir.path(), U).value();
  ASSERT_TRUE(left);
  std::vector<std::string> undone;
  for (const auto& action : left->rollback_actions()) undone.push_back(action.debug_text());
  EXPECT_THAT(undone, testing::ElementsAre(
                          "ZoneadmUninstallForce { uuid: 8d0c2f6a-41b7-4e5c-9f13-5a7e2b9c04d1 }",
                          R"(LofiadmDetach { file: "/dev/zvol/rdsk/z/disk1" })",
                          R"(Umount { dir: "/tmp/lofs-fat16-a" })",
                          "ZonecfgDeleteForce { uuid: 8d0c2f6a-41b7-4e5c-9f13-5a7e2b9c04d1 }"));
  std::move(*left).finish_ok();
  EXPECT_FALSE(ResourceJournal::left_in(dir.path(), U).value());

  // Another zone's journal under this zone's name is not taken for this zone's.
  const Uuid other = Uuid::parse("11111111-1111-4111-8111-111111111111").value();
  auto journal = ResourceJournal::open(dir.path(), other).value();
  std::filesystem::rename(journal.path(), dir.path() / (U.to_string() + ".journal"));
  EXPECT_THAT(ResourceJournal::left_in(dir.path(), U).error().message(),
              testing::HasSubstr("is the journal of 11111111-1111-4111-8111-111111111111"));
}

TEST(ZoneLock, SerialisesOneZoneAndLeavesItsFile) {
  const auto dir = TempDir::create().value();
  const Path path = lock_path(dir.path(), U);
  EXPECT_EQ(path, dir.path() / "vm.8d0c2f6a-41b7-4e5c-9f13-5a7e2b9c04d1.config.lockfile");
  write_atomic(path, "kept").value();

  std::optional<ZoneLock> held = ZoneLock::acquire(U, dir.path()).value();
  EXPECT_EQ(held->path(), path);
  EXPECT_EQ(ZoneLock::try_acquire_path(path).error().message(),
            fmt::format("io {}: Resource temporarily unavailable (os error 11)", path));
  EXPECT_TRUE(ZoneLock::acquire(Uuid::random(), dir.path()));

  std::latch started(1);
  std::atomic<bool> second_holds = false;
  std::thread second([&] {
    started.count_down();
    auto lock = ZoneLock::acquire_path(path);
    second_holds = lock.has_value();
  });
  started.wait();
  EXPECT_FALSE(second_holds);
  held.reset();
  second.join();
  EXPECT_TRUE(second_holds);
  EXPECT_EQ(read_file(path).value(), "kept");

  EXPECT_THAT(
      ZoneLock::acquire(U, dir.path() / "none").error().message(),
      testing::StartsWith(fmt::format("io {}: No such file", lock_path(dir.path() / "none", U))));
}

}  // namespace
}  // namespace corvel::quarn
