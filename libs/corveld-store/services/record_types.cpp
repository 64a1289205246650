#include "corveld-store/services/record_types.hpp"

#include "corveld-store/services/filesystem.hpp"
#include "corveld-store/services/live_migration.hpp"

namespace corvel::store {

namespace {

// Samples where a default value would leave a form unshown.

Filesystem sample_filesystem() {
  return {.id = Uuid::random(),
          .name = "shared",
          .description = "build cache",
          .volume_id = Uuid::random(),
          .profile = "general",
          .size_bytes = uint64_t{8} << 30,
          .state = FilesystemState::Resizing,
          .state_reason = "growing",
          .operation_id = Uuid::random(),
          .pending_size_bytes = uint64_t{16} << 30,
          .labels = {{"team", "build"}},
          .created_at = Time::now(),
          .updated_at = Time::now()};
}

NewFilesystem sample_new_filesystem() {
  return {.name = "shared",
          .description = "build cache",
          .profile = "general",
          .size_bytes = uint64_t{1} << 30,
          .vpc = Uuid::random(),
          .labels = {{"team", "build"}}};
}

MigrateSourceOutcome sample_outcome() {
  return MigrateSourceOutcome::PausedAfterGo{"the commit timed out"};
}

MigrateSourceProbe sample_probe() {
  return MigrateSourceProbe::InFlight{"at the gate"};
}

}  // namespace

std::span<const RecordType> services_record_types() {
  // clang-format off
  static constexpr RecordType types[] = {
      listed<FilesystemStorageClass>("FilesystemStorageClass"),
      listed<FilesystemState>("FilesystemState"),
      listed<FilesystemProfile>("FilesystemProfile"),
      listed<NewFilesystem, sample_new_filesystem>("NewFilesystem"),
      listed<Filesystem, sample_filesystem>("Filesystem"),
      listed<MigrateFinalIncrement>("MigrateFinalIncrement"),
      listed<MigrateTovrinSide>("MigrateTovrinSide"),
      listed<MigrateSourceOutcome, sample_outcome>("MigrateSourceOutcome"),
      listed<MigrateResumeResult>("MigrateResumeResult"),
      listed<MigrateSourceProbe, sample_probe>("MigrateSourceProbe"),
  };
  // clang-format on
  return types;
}

}  // namespace corvel::store
