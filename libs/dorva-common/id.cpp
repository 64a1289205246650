/*
 * Describes the identifier types for the record layer, and holds the few operations that are more
 * than a plain random UUID.
 */
#include "dorva-common/id.hpp"

#include "corvel-base/random.hpp"
#include "corvel-record/table.hpp"
#include "dorva-common/bytes.hpp"

namespace corvel::dorva {

CORVEL_NEWTYPE(AccountId, uuid);
CORVEL_NEWTYPE(ChunkId, uuid);
CORVEL_NEWTYPE(InodeId, uuid);
CORVEL_NEWTYPE(JobId, uuid);
CORVEL_NEWTYPE(NamespaceId, uuid);
CORVEL_NEWTYPE(PhysicalRecordId, uuid);
CORVEL_NEWTYPE(ProjectId, uuid);
CORVEL_NEWTYPE(SessionId, uuid);
CORVEL_NEWTYPE(SiloId, uuid);
CORVEL_NEWTYPE(SnapshotId, uuid);
CORVEL_NEWTYPE(StorageNodeId, uuid);
CORVEL_NEWTYPE(UserId, uuid);
CORVEL_NEWTYPE(VolumeId, uuid);
CORVEL_NEWTYPE(NodeId, number);

// A tenant context is part of the encoded claim that a token's MAC covers, so the order of these
// fields must stay as it is.
CORVEL_RECORD(TenantContext, FIELD(silo_id), FIELD(project_id), FIELD(user_id), FIELD(tenant_shard),
              FIELD(region));

PhysicalRecordId PhysicalRecordId::new_v7(Time now) {
  std::string bytes;
  // Six bytes, highest first, so that byte order is time order: 0x0123456789ab milliseconds gives
  // 01 23 45 67 89 ab. Ten random bytes fill up the 16, so identifiers of the same millisecond
  // have no order among themselves.
  for (int shift = 40; shift >= 0; shift -= 8) {
    bytes += static_cast<char>(now.unix_millis() >> shift);
  }
  return {Uuid::from_digest(bytes + random_bytes(10), 7)};
}

std::string NodeId::to_string() const {
  return fmt::format("node-{}", number);
}

Result<> write_node_id(const Path& path, const StorageNodeId& node_id) {
  return write_atomic(path, view_of(node_id.uuid.bytes), OWNER_ONLY);
}

}  // namespace corvel::dorva

size_t std::hash<corvel::dorva::StorageNodeId>::operator()(
    const corvel::dorva::StorageNodeId& id) const {
  return std::hash<std::string_view>()(corvel::dorva::view_of(id.uuid.bytes));
}
