// The minting side of file-slice tokens. It holds the one key from which every node's key is
// derived, and so can sign for any node and check any node's receipt. Every failure carries a
// `CapabilityTokenError`.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/clock.hpp"
#include "dorva-common/fs/node.hpp"

namespace corvel::dorva {

struct FsSliceMintRequest {
  FsSliceGrant grant;
  Duration ttl;
  TenantContext tenant;
  FsRecordKind kind;
  VolumeId volume_id;
  PhysicalRecordId slice_id;
  FsSliceOp op;
};

/// What every receipt of one write must say. It does not own its text and its list.
struct FsWriteExpectation {
  std::string_view key_id;
  std::span<const StorageNodeId> targets;
  VolumeId volume_id;
  PhysicalRecordId slice_id;
  FsRecordKind kind;
  uint32_t tenant_shard;
  uint16_t region;
  SessionId session_id;
  uint64_t intent_generation;
  Bytes32 root;
  uint64_t len;
};

struct FsRootKey {
  std::string key_id;
  CapabilityKey key;

  NodeKey derive_node_key(const StorageNodeId& node_id) const;

  /// Signs a claim that holds from the current second.
  Result<FsSliceToken> mint_fs_slice(FsSliceMintRequest request,
                                     const Clock& clock = system_clock()) const;
  Result<FsSliceToken> sign_fs_slice(FsSliceClaim claim) const;

  /// The receipt, if it is genuine and says what is expected.
  Result<const FsWriteReceipt*> verify_receipt(const FsWriteReceipt& receipt,
                                               const FsWriteExpectation& expected) const;

  /// The nodes that acknowledged, each once. Whether they are enough is for the caller to judge.
  Result<std::vector<StorageNodeId>> verify_receipts(std::span<const FsWriteReceipt> receipts,
                                                     const FsWriteExpectation& expected) const;

  /// Never shows the key.
  std::string to_string() const;
};

}  // namespace corvel::dorva
