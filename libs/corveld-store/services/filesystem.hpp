// A tenant's filesystem: a shared volume of a file-storage deployment, served over NFS into one
// VPC of its project. The record, the create request, the profiles on offer, and the changes that
// move a filesystem through its lifecycle (`Filesystem::apply`).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"

namespace corvel::store {

enum class FilesystemStorageClass { Replicated2, Replicated3 };
CORVEL_DESCRIBED_ENUM(FilesystemStorageClass);

enum class FilesystemState { Creating, Available, Resizing, Deleting, Failed, Unknown };
CORVEL_DESCRIBED_ENUM(FilesystemState);

using FilesystemLabels = std::map<std::string, std::string>;

struct FilesystemProfile {
  std::string name;
  std::string description;
  FilesystemStorageClass storage_class = FilesystemStorageClass::Replicated3;
  CORVEL_DESCRIBED;
};

/// The profiles offered, in catalogue order.
std::vector<FilesystemProfile> filesystem_profiles();
/// The profile of exactly this name.
std::optional<FilesystemProfile> filesystem_profile(std::string_view name);

inline constexpr std::string_view DEFAULT_FILESYSTEM_PROFILE = "general";
inline constexpr uint64_t MIN_FILESYSTEM_BYTES = uint64_t{1} << 30;
inline constexpr uint64_t MAX_FILESYSTEM_BYTES = uint64_t{64} << 40;

/// Within the bounds and a whole number of GiB; the error reads as its text alone.
Result<> check_filesystem_size(uint64_t size_bytes);

struct NewFilesystem {
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> profile;  ///< "general" when absent.
  uint64_t size_bytes = 0;
  std::optional<Uuid> vpc;  ///< The project's only VPC when absent.
  FilesystemLabels labels;
  CORVEL_DESCRIBED;

  /// The name, size, description, labels and profile, in that order; the first fault decides and
  /// the error reads as its text alone.
  Result<> validate() const;
};

struct FilesystemChange {
  struct State {
    FilesystemState state = FilesystemState::Unknown;
    std::optional<std::string> reason;
    CORVEL_DESCRIBED;
  };
  struct Begin {
    Uuid operation_id, expected_operation_id;
    FilesystemState state = FilesystemState::Unknown;
    CORVEL_DESCRIBED;
  };
  struct BeginPurge {
    Uuid operation_id, expected_operation_id;
    CORVEL_DESCRIBED;
  };
  struct VolumeCreated {
    Uuid volume_id;
    CORVEL_DESCRIBED;
  };
  struct ResizeBegin {
    Uuid operation_id, expected_operation_id;
    uint64_t size_bytes = 0;
    CORVEL_DESCRIBED;
  };
  struct ResizeCommit {
    Uuid operation_id;
    CORVEL_DESCRIBED;
  };
  struct ResizeAbort {
    Uuid operation_id;
    std::string reason;
    CORVEL_DESCRIBED;
  };
  struct ResizeSettle {
    Uuid operation_id;
    uint64_t size_bytes = 0;  ///< What the volume actually reached.
    CORVEL_DESCRIBED;
  };
  struct ResizeAdopt {
    Uuid operation_id, expected_operation_id;
    std::string reason;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(FilesystemChange, State, Begin, BeginPurge, VolumeCreated, ResizeBegin,
                ResizeCommit, ResizeAbort, ResizeSettle, ResizeAdopt);
};

struct Filesystem {
  Uuid id;
  std::string name;
  std::optional<std::string> description;
  Uuid silo_id, tenant_id, project_id, vpc_id;
  Uuid deployment_id;
  std::optional<Uuid> volume_id;
  std::string profile;
  uint64_t size_bytes = 0;
  FilesystemState state = FilesystemState::Creating;
  std::optional<std::string> state_reason;
  Uuid operation_id;  ///< The fence of every change.
  std::optional<uint64_t> pending_size_bytes;
  FilesystemLabels labels;
  Time created_at, updated_at;
  CORVEL_DESCRIBED;

  /// Carries out one change at `now`, or refuses with a conflict and leaves the record as it was.
  Result<> apply(const FilesystemChange& change, Time now);
};

/// What the filesystem counts in its tenant's and project's `filesystem_bytes`: the pending size
/// while it is the larger, else the size, at most the largest signed 64-bit value.
int64_t charged_size(const Filesystem& filesystem);

/// "filesystem {} already exists", by id.
Error filesystem_exists(const Uuid& id);
/// "filesystem {} is attached; detach it first", by name.
Error filesystem_attached(const Filesystem& filesystem);
/// Only a filesystem whose deletion has begun is removed.
Result<> check_removable(const Filesystem& filesystem);

/// Refuses the candidate's name when another filesystem among `existing` (the candidate's project)
/// bears it, whatever that one's state.
Result<> check_filesystem_name(std::span<const Filesystem> existing, const Filesystem& candidate);

}  // namespace corvel::store
