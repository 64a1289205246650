// File-slice tokens and write receipts. A token lets its holder do one operation on one slice
// record at up to 16 storage nodes; each node answers a write with a signed receipt. The order of
// members is the byte format ("dorva-common/compact.hpp").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dorva-common/bytes.hpp"
#include "dorva-common/claim.hpp"

namespace corvel::dorva {

inline constexpr size_t MAX_FS_TARGETS = 16;
inline constexpr Duration MAX_FS_SLICE_TTL = 300s;

enum class FsSliceOp { Write, Read, Delete };
CORVEL_DESCRIBED_ENUM(FsSliceOp);

/// The one permission bit that stands for the operation.
CapabilityPermissions permission_of(FsSliceOp op);

/// From the most urgent to the least. It is carried and signed; no check reads it.
enum class FsQosClass { Interactive, Standard, Bulk, Background };
CORVEL_DESCRIBED_ENUM(FsQosClass);

struct FsSliceGrant {
  SessionId session_id;
  /// The largest write, in bytes.
  uint64_t max_len = 0;
  std::vector<StorageNodeId> targets;
  uint8_t required_acks = 0;
  /// The minting side's own; carried unchanged.
  uint64_t aux = 0;
  uint64_t intent_generation = 0;
  FsQosClass qos = FsQosClass::Interactive;
  CORVEL_DESCRIBED;
};

struct FsSliceClaim {
  CapabilityClaim capability;
  FsSliceGrant grant;
  CORVEL_DESCRIBED;
};

struct FsSliceToken {
  FsSliceClaim claim;
  /// One for each target, in their order.
  std::vector<Bytes32> macs;
  CORVEL_DESCRIBED;
};

/// What a node states about one write.
struct FsReceiptBody {
  std::string key_id;
  StorageNodeId node_id;
  VolumeId volume_id;
  uint32_t tenant_shard = 0;
  uint16_t region = 0;
  PhysicalRecordId slice_id;
  FsRecordKind kind;
  /// A digest of what was written, in a form that the writer and the node agree on.
  Bytes32 root{};
  uint64_t len = 0;
  SessionId session_id;
  uint64_t intent_generation = 0;
  CORVEL_DESCRIBED;
};

struct FsWriteReceipt {
  FsReceiptBody body;
  Bytes32 mac{};
  CORVEL_DESCRIBED;
};

/// The checks that need neither a key nor a clock.
Result<> validate_fs_claim(const FsSliceClaim& claim);

}  // namespace corvel::dorva
