// A storage node's side of file-slice tokens: it checks a token with its own key alone, and signs
// a receipt for what it wrote. Everything here is immutable and may be shared between threads.
// Every failure carries a `CapabilityTokenError`.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dorva-common/fs/records.hpp"
#include "dorva-common/key.hpp"
#include "dorva-common/token_error.hpp"

namespace corvel::dorva {

struct NodeKey {
  using Parts = std::initializer_list<std::string_view>;

  /// The id of the root key that this one was derived from.
  std::string key_id;
  CapabilityKey key;
  StorageNodeId node_id;

  /// HMAC-SHA256 over the label, a zero byte, and the parts with nothing between them.
  Bytes32 mac(std::string_view label, Parts parts) const;
  Result<> verify(std::string_view label, Parts parts, const Bytes32& tag) const;

  /// Refuses a body that names another node or key.
  Result<FsWriteReceipt> sign_receipt(FsReceiptBody body) const;

  /// Never shows the key.
  std::string to_string() const;
};

/// Signs receipts for one verified write, and only for the length that was verified.
struct FsReceiptSigner {
  FsReceiptBody template_;
  NodeKey key;
  uint64_t expected_len;

  Result<FsWriteReceipt> sign(const Bytes32& root, uint64_t len) const;
};

/// What a node is asked to do with a token.
struct FsSliceRequest {
  /// Of a write; reads and deletes need none.
  std::optional<uint64_t> len;
  PhysicalRecordId slice_id;
  FsRecordKind kind;
  uint16_t region = 0;
  FsSliceOp op = FsSliceOp::Read;
};

/// Points into the token and the verifier, and must outlive neither.
struct VerifiedFsSlice {
  std::optional<uint64_t> len;
  const FsSliceClaim* claim;
  const NodeKey* key;
  FsRecordKind kind;
  VolumeId volume_id;
  PhysicalRecordId slice_id;

  /// Only a write has one.
  Result<FsReceiptSigner> receipt_signer() const;
};

class FsSliceVerifier {
 public:
  explicit FsSliceVerifier(NodeKey key) : keys_{std::move(key)} {}

  /// Keys of one node under several root keys, for the time of a rotation.
  static Result<FsSliceVerifier> with_keys(std::vector<NodeKey> keys);

  const StorageNodeId& node_id() const { return keys_.front().node_id; }

  /// Null when there is none of this id.
  const NodeKey* key(std::string_view key_id) const;

  Result<VerifiedFsSlice> verify(const FsSliceToken& token, const FsSliceRequest& request,
                                 Time now) const;

 private:
  FsSliceVerifier() = default;

  std::vector<NodeKey> keys_;
};

}  // namespace corvel::dorva
