// One instance's mount of a filesystem: the attachment record, its access and lifecycle, the
// changes that move it (`FilesystemAttachment::apply`), the grant it gives the NAS gateway set of
// its VPC, and the rule for the path it is mounted at.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"

namespace corvel::store {

enum class FilesystemAccess { Ro, Rw };
CORVEL_DESCRIBED_ENUM(FilesystemAccess);

enum class FilesystemAttachmentState { Attaching, Attached, Detaching, Failed, Unknown };
CORVEL_DESCRIBED_ENUM(FilesystemAttachmentState);

/// One client address admitted to one export, for one attachment.
struct NasGrant {
  Uuid filesystem_id;
  Uuid instance_id;
  Ipv4Addr ipv4;
  FilesystemAccess access = FilesystemAccess::Ro;
  CORVEL_DESCRIBED;
};

struct FilesystemAttachmentChange {
  struct State {
    FilesystemAttachmentState state = FilesystemAttachmentState::Unknown;
    std::optional<std::string> reason;
    CORVEL_DESCRIBED;
  };
  struct Begin {
    Uuid operation_id, expected_operation_id;
    FilesystemAttachmentState state = FilesystemAttachmentState::Unknown;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(FilesystemAttachmentChange, State, Begin);
};

struct FilesystemAttachment {
  Uuid id;  ///< Also the key of its grant in the gateway set.
  Uuid filesystem_id;
  Uuid tenant_id, project_id;
  Uuid instance_id, nic_id;
  Uuid vpc_id;
  Ipv4Addr client_ipv4;
  FilesystemAccess access = FilesystemAccess::Ro;
  std::string mount_path;
  FilesystemAttachmentState state = FilesystemAttachmentState::Attaching;
  std::optional<std::string> state_reason;
  Uuid operation_id;  ///< The fence of every change.
  Time created_at, updated_at;
  CORVEL_DESCRIBED;

  /// The grant that admits this attachment's client, only while `operation_id` is attaching it.
  Result<NasGrant> grant_for(const Uuid& operation_id) const;

  /// Carries out one change at `now`, or refuses with a conflict and leaves the record as it was.
  Result<> apply(const FilesystemAttachmentChange& change, Time now);
};

inline constexpr size_t MOUNT_PATH_BYTES = 200;

/// An absolute, clean path of letters, digits, '-', '_' and '.' components, taken as it is; the
/// error reads "mount_path " and the first fault.
Result<> check_mount_path(std::string_view path);

}  // namespace corvel::store
