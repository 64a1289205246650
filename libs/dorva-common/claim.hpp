// What a token states: one resource in one domain, a set of permissions, a tenant and a window of
// time. The order of members and alternatives is the byte format ("dorva-common/compact.hpp"), so
// none may be moved, and new alternatives go last.
#pragma once

#include <cstdint>
#include <string>

#include "corvel-record/one_of.hpp"
#include "dorva-common/id.hpp"

namespace corvel::dorva {

inline constexpr uint8_t CAPABILITY_VERSION = 2;

enum class CapabilityDomain { PhysicalRecord, Object, Filesystem, Block, Snapshot, Job, Admin };
CORVEL_DESCRIBED_ENUM(CapabilityDomain);

/// What a slice record holds.
struct FsRecordKind {
  struct Replica {};
  struct Shard {
    uint8_t index = 0;
    uint8_t data = 0;
    uint8_t parity = 0;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(FsRecordKind, Replica, Shard);

  /// A shard needs data and parity, and its index must lie among them.
  bool is_valid() const;
};

struct CapabilityResource {
  struct Cluster {};
  struct Account {
    AccountId account_id;
    CORVEL_DESCRIBED;
  };
  struct Namespace {
    NamespaceId namespace_id;
    CORVEL_DESCRIBED;
  };
  struct PhysicalRecord {
    PhysicalRecordId record_id;
    CORVEL_DESCRIBED;
  };
  struct FilesystemNode {
    InodeId inode_id;
    CORVEL_DESCRIBED;
  };
  struct Bucket {
    AccountId account_id;
    std::string bucket;
    CORVEL_DESCRIBED;
  };
  struct Object {
    AccountId account_id;
    std::string bucket;
    std::string key;
    CORVEL_DESCRIBED;
  };
  struct Volume {
    VolumeId volume_id;
    CORVEL_DESCRIBED;
  };
  struct FilesystemVolume {
    AccountId account_id;
    VolumeId volume_id;
    CORVEL_DESCRIBED;
  };
  struct Snapshot {
    SnapshotId snapshot_id;
    CORVEL_DESCRIBED;
  };
  struct Job {
    JobId job_id;
    CORVEL_DESCRIBED;
  };
  struct Silo {
    SiloId silo_id;
    CORVEL_DESCRIBED;
  };
  struct Project {
    SiloId silo_id;
    ProjectId project_id;
    CORVEL_DESCRIBED;
  };
  struct User {
    SiloId silo_id;
    UserId user_id;
    CORVEL_DESCRIBED;
  };
  struct FsSlice {
    VolumeId volume_id;
    PhysicalRecordId slice_id;
    FsRecordKind kind;
    CORVEL_DESCRIBED;
  };
  struct FilesystemVolumeGateway {
    AccountId account_id;
    VolumeId volume_id;
    Uuid gateway_id;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(CapabilityResource, Cluster, Account, Namespace, PhysicalRecord, FilesystemNode,
                Bucket, Object, Volume, FilesystemVolume, Snapshot, Job, Silo, Project, User,
                FsSlice, FilesystemVolumeGateway);
};

struct CapabilityPermissions {
  static constexpr uint16_t READ = 0x0001;
  static constexpr uint16_t WRITE = 0x0002;
  static constexpr uint16_t DELETE = 0x0004;
  /// Those three, and three more whose meaning the storage daemon assigns.
  static constexpr uint16_t DEFINED = 0x003f;
  /// Satisfies any requirement.
  static constexpr uint16_t EVERYTHING = 0x8000;

  uint16_t bits = 0;

  bool has_undefined_bits() const { return bits & ~(DEFINED | EVERYTHING); }
  bool is_valid() const { return bits != 0 && !has_undefined_bits(); }

  /// Never true of a requirement that is not valid itself.
  bool satisfy(CapabilityPermissions required) const;

  /// "0x803f".
  std::string to_string() const;
  CORVEL_DESCRIBED;
};

struct CapabilityClaim {
  uint8_t version = CAPABILITY_VERSION;
  std::string issuer_key_id;
  /// Seconds since the epoch. The claim holds strictly before `expires_at`.
  uint64_t issued_at = 0;
  uint64_t expires_at = 0;
  CapabilityDomain domain = CapabilityDomain::PhysicalRecord;
  CapabilityResource resource;
  CapabilityPermissions permissions;
  /// Only makes tokens distinct; nobody keeps a record of those seen.
  uint64_t nonce = 0;
  TenantContext tenant;
  CORVEL_DESCRIBED;
};

/// Whole seconds since the epoch, or `BeforeEpoch`.
Result<uint64_t> unix_seconds(Time time);

}  // namespace corvel::dorva
