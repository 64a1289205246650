// The identifiers of the object store. Each is a type of its own, so that a volume cannot be passed
// for an account, and each starts out as a fresh random UUID, never the nil one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corvel-base/file.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::dorva {

#define DORVA_UUID_ID_MEMBERS(Name) \
  Uuid uuid = Uuid::random();       \
  static Name new_() {              \
    return {};                      \
  }                                 \
  std::string to_string() const {   \
    return uuid.to_string();        \
  }                                 \
  CORVEL_DESCRIBED

// clang-format off
struct AccountId { DORVA_UUID_ID_MEMBERS(AccountId); };
struct ChunkId { DORVA_UUID_ID_MEMBERS(ChunkId); };
struct InodeId { DORVA_UUID_ID_MEMBERS(InodeId); };
struct JobId { DORVA_UUID_ID_MEMBERS(JobId); };
struct NamespaceId { DORVA_UUID_ID_MEMBERS(NamespaceId); };
struct ProjectId { DORVA_UUID_ID_MEMBERS(ProjectId); };
struct SessionId { DORVA_UUID_ID_MEMBERS(SessionId); };
struct SiloId { DORVA_UUID_ID_MEMBERS(SiloId); };
struct SnapshotId { DORVA_UUID_ID_MEMBERS(SnapshotId); };
struct StorageNodeId { DORVA_UUID_ID_MEMBERS(StorageNodeId); };
struct UserId { DORVA_UUID_ID_MEMBERS(UserId); };
struct VolumeId { DORVA_UUID_ID_MEMBERS(VolumeId); };
// clang-format on

struct PhysicalRecordId {
  /// An identifier that sorts after those of every earlier millisecond.
  static PhysicalRecordId new_v7(Time now = Time::now());

  DORVA_UUID_ID_MEMBERS(PhysicalRecordId);
};

#undef DORVA_UUID_ID_MEMBERS

/// Reads "node-7".
struct NodeId {
  uint64_t number = 0;

  std::string to_string() const;
  CORVEL_DESCRIBED;
};

/// The tenant that a token or a write belongs to.
struct TenantContext {
  SiloId silo_id;
  std::optional<ProjectId> project_id;
  std::optional<UserId> user_id;
  uint32_t tenant_shard = 0;
  uint16_t region = 0;
  CORVEL_DESCRIBED;
};

/// Replaces the file with the 16 bytes of the identifier, owner-only. A failure is the bare
/// `OsError` and leaves nothing behind.
Result<> write_node_id(const Path& path, const StorageNodeId& node_id);

}  // namespace corvel::dorva

template <>
struct std::hash<corvel::dorva::StorageNodeId> {
  size_t operator()(const corvel::dorva::StorageNodeId& id) const;
};
