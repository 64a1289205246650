/*
 * Gives the claim types the tables of fields and alternatives that the compact encoder walks, so
 * the order of entries here decides the bytes that a MAC covers. Beside the tables stand the
 * checks that need one value and no context: whether a shard is possible, whether one set of
 * permissions covers another, and whether a time can be given in unsigned seconds.
 */
#include "dorva-common/claim.hpp"

#include "corvel-record/table.hpp"
#include "dorva-common/token_error.hpp"

namespace corvel::dorva {

CORVEL_ENUM(CapabilityDomain, MEMBER(PhysicalRecord, "PhysicalRecord"), MEMBER(Object, "Object"),
            MEMBER(Filesystem, "Filesystem"), MEMBER(Block, "Block"), MEMBER(Snapshot, "Snapshot"),
            MEMBER(Job, "Job"), MEMBER(Admin, "Admin"));

CORVEL_RECORD(FsRecordKind::Shard, FIELD(index), FIELD(data), FIELD(parity));
// In compact form a replica is the single byte 00. Shard 2 of a slice with 4 data and 2 parity
// shards is 01 02 04 02: the index of the alternative, then three plain bytes.
CORVEL_UNION(FsRecordKind, ALTERNATIVE(Replica, "Replica"), ALTERNATIVE(Shard, "Shard"));

CORVEL_RECORD(CapabilityResource::Account, FIELD(account_id));
CORVEL_RECORD(CapabilityResource::Namespace, FIELD(namespace_id));
CORVEL_RECORD(CapabilityResource::PhysicalRecord, FIELD(record_id));
CORVEL_RECORD(CapabilityResource::FilesystemNode, FIELD(inode_id));
CORVEL_RECORD(CapabilityResource::Bucket, FIELD(account_id), FIELD(bucket));
CORVEL_RECORD(CapabilityResource::Object, FIELD(account_id), FIELD(bucket), FIELD(key));
CORVEL_RECORD(CapabilityResource::Volume, FIELD(volume_id));
CORVEL_RECORD(CapabilityResource::FilesystemVolume, FIELD(account_id), FIELD(volume_id));
CORVEL_RECORD(CapabilityResource::Snapshot, FIELD(snapshot_id));
CORVEL_RECORD(CapabilityResource::Job, FIELD(job_id));
CORVEL_RECORD(CapabilityResource::Silo, FIELD(silo_id));
CORVEL_RECORD(CapabilityResource::Project, FIELD(silo_id), FIELD(project_id));
CORVEL_RECORD(CapabilityResource::User, FIELD(silo_id), FIELD(user_id));
CORVEL_RECORD(CapabilityResource::FsSlice, FIELD(volume_id), FIELD(slice_id), FIELD(kind));
CORVEL_RECORD(CapabilityResource::FilesystemVolumeGateway, FIELD(account_id), FIELD(volume_id),
              FIELD(gateway_id));
CORVEL_UNION(CapabilityResource, ALTERNATIVE(Cluster, "Cluster"), ALTERNATIVE(Account, "Account"),
             ALTERNATIVE(Namespace, "Namespace"), ALTERNATIVE(PhysicalRecord, "PhysicalRecord"),
             ALTERNATIVE(FilesystemNode, "FilesystemNode"), ALTERNATIVE(Bucket, "Bucket"),
             ALTERNATIVE(Object, "Object"), ALTERNATIVE(Volume, "Volume"),
             ALTERNATIVE(FilesystemVolume, "FilesystemVolume"), ALTERNATIVE(Snapshot, "Snapshot"),
             ALTERNATIVE(Job, "Job"), ALTERNATIVE(Silo, "Silo"), ALTERNATIVE(Project, "Project"),
             ALTERNATIVE(User, "User"), ALTERNATIVE(FsSlice, "FsSlice"),
             ALTERNATIVE(FilesystemVolumeGateway, "FilesystemVolumeGateway"));

CORVEL_RECORD(CapabilityPermissions, FIELD(bits));
CORVEL_RECORD(CapabilityClaim, FIELD(version), FIELD(issuer_key_id), FIELD(issued_at),
              FIELD(expires_at), FIELD(domain), FIELD(resource), FIELD(permissions), FIELD(nonce),
              FIELD(tenant));

bool FsRecordKind::is_valid() const {
  const auto* shard = get_if<Shard>();
  if (!shard) return true;
  // The three numbers are widened to int before they are added, so 200 + 100 is 300 and does not
  // wrap. With 4 data and 2 parity shards, indexes 0 to 5 are valid and 6 is not.
  return shard->data >= 1 && shard->parity >= 1 && shard->index < shard->data + shard->parity;
}

bool CapabilityPermissions::satisfy(CapabilityPermissions required) const {
  // An empty requirement is refused first, since any mask would cover it. READ and WRITE together
  // (0x0003) satisfy WRITE (0x0002) but not READ with DELETE (0x0005), because only 0x0001 is
  // common to both.
  return required.is_valid() && ((bits & EVERYTHING) || (bits & required.bits) == required.bits);
}

std::string CapabilityPermissions::to_string() const {
  return fmt::format("0x{:04x}", bits);
}

Result<uint64_t> unix_seconds(Time time) {
  // The comparison must come before the cast, which would turn a negative count into a huge
  // unsigned one.
  if (time >= Time()) return static_cast<uint64_t>(time.unix_seconds());
  return refuse(CapabilityTokenError::BeforeEpoch, "timestamp is before the Unix epoch");
}

}  // namespace corvel::dorva
