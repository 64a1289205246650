/*
 * Lets a storage node accept a file-slice token and later vouch for what it wrote.
 * `FsSliceVerifier` picks the key that the token names, checks the MAC made for this node, and
 * only then judges the grant, the request and the time. The `VerifiedFsSlice` that results borrows
 * the claim and the key, but the `FsReceiptSigner` made from it for a write keeps copies and can
 * outlive both. Tokens and receipts are MACed over their compact encoding.
 */
#include "dorva-common/fs/node.hpp"

#include <algorithm>

#include "corvel-base/unicode.hpp"
#include "corvel-record/debug.hpp"
#include "dorva-common/compact.hpp"
#include "dorva-common/fs/rules.hpp"

namespace corvel::dorva {
namespace {

using enum CapabilityTokenError;

std::string labelled(std::string_view label, NodeKey::Parts parts) {
  std::string message(label);
  // The zero byte marks where the label ends, so label "ab" with part "c" differs from "a" with
  // "bc". The parts have no such mark: at most one of them may vary in length, or different parts
  // could give the same message.
  message += '\0';
  for (const auto part : parts) message += part;
  return message;
}

Error operation_not_granted(CapabilityPermissions granted, FsSliceOp op) {
  return refuse(OperationNotGranted, "token grants {}, operation is {}", granted, op);
}

/// The cheap checks come first, so that a token which fails them costs no MAC.
Result<> check_genuine(const FsSliceToken& token, const NodeKey& key) {
  const auto& targets = token.claim.grant.targets;
  if (targets.size() > MAX_FS_TARGETS) return target_count_out_of_range();
  // Equal counts make the position of a target a valid index into `macs` below.
  if (targets.size() != token.macs.size()) {
    return invalid_slice_grant("target and MAC counts differ");
  }

  // The position found here selects the MAC: the third target is checked against `macs[2]`.
  const auto own = std::ranges::find(targets, key.node_id);
  if (own == targets.end()) return not_a_target(key.node_id);

  const auto encoding = TRY(encode(token.claim));
  // The node id has a fixed 16 bytes, so the encoding after it needs no separator. The encoding
  // covers the whole claim, so changing any target or limit spoils this node's MAC too.
  return key.verify(SLICE_TOKEN_LABEL, {view_of(key.node_id.uuid.bytes), encoding},
                    token.macs[own - targets.begin()]);
}

Result<> check_write_length(std::optional<uint64_t> len, uint64_t max_len) {
  if (!len) return invalid_slice_grant("write without a length");
  if (*len <= max_len) return {};
  return refuse(PayloadTooLarge, "payload of {} bytes exceeds the token limit of {}", *len,
                max_len);
}

}  // namespace

Bytes32 NodeKey::mac(std::string_view label, Parts parts) const {
  return key.mac(labelled(label, parts));
}

Result<> NodeKey::verify(std::string_view label, Parts parts, const Bytes32& tag) const {
  return key.verify(labelled(label, parts), tag);
}

Result<FsWriteReceipt> NodeKey::sign_receipt(FsReceiptBody body) const {
  if (body.node_id != node_id) return receipt_mismatch("node_id");
  if (body.key_id != key_id) return receipt_mismatch("key_id");

  // Encoded before the body is moved into the receipt, where it would no longer be available to
  // the MAC.
  const auto encoding = TRY(encode(body));
  return FsWriteReceipt{std::move(body), mac(WRITE_RECEIPT_LABEL, {encoding})};
}

std::string NodeKey::to_string() const {
  return fmt::format(R"(NodeKey {{ node_id: {}, key_id: {}, key: "<redacted>" }})",
                     record::to_debug(node_id), quote(key_id));
}

Result<FsWriteReceipt> FsReceiptSigner::sign(const Bytes32& root, uint64_t len) const {
  if (len != expected_len) return receipt_mismatch("len");

  // Works on a copy, so the signer stays unchanged. Only the root and the length are filled in
  // here; the rest was fixed when the token was verified.
  auto body = template_;
  body.root = root;
  body.len = len;
  return key.sign_receipt(std::move(body));
}

Result<FsReceiptSigner> VerifiedFsSlice::receipt_signer() const {
  const auto& [capability, grant] = *claim;
  // `verify` demands a length of a write but passes on one given with a read as well, so the
  // length alone does not show that this was a write.
  if (capability.permissions != permission_of(FsSliceOp::Write) || !len) {
    return operation_not_granted(capability.permissions, FsSliceOp::Write);
  }

  FsReceiptBody body{
      .key_id = key->key_id,
      .node_id = key->node_id,
      .volume_id = volume_id,
      .tenant_shard = capability.tenant.tenant_shard,
      .region = capability.tenant.region,
      .slice_id = slice_id,
      .kind = kind,
      .session_id = grant.session_id,
      .intent_generation = grant.intent_generation,
  };
  return FsReceiptSigner{std::move(body), *key, *len};
}

Result<FsSliceVerifier> FsSliceVerifier::with_keys(std::vector<NodeKey> keys) {
  if (keys.empty()) return invalid_slice_grant("no node keys");

  // A copy, because the loop moves the keys out of the vector that `front` refers to.
  const auto node_id = keys.front().node_id;
  FsSliceVerifier verifier;
  for (auto& key : keys) {
    if (key.node_id != node_id) return invalid_slice_grant("node keys for more than one node");
    // Looks only among the keys already taken, so the second key of a repeated pair is the one
    // that fails.
    if (verifier.key(key.key_id)) return invalid_slice_grant("repeated node key id");
    verifier.keys_.push_back(std::move(key));
  }
  return verifier;
}

const NodeKey* FsSliceVerifier::key(std::string_view key_id) const {
  const auto found = std::ranges::find(keys_, key_id, &NodeKey::key_id);
  return found == keys_.end() ? nullptr : &*found;
}

Result<VerifiedFsSlice> FsSliceVerifier::verify(const FsSliceToken& token,
                                                const FsSliceRequest& request, Time now) const {
  const auto& [capability, grant] = token.claim;
  // The key id has to be read before the MAC is checked, as it selects the key to check with. The
  // slice is fetched early too, but is not compared with the request until the MAC holds.
  const auto* node_key = key(capability.issuer_key_id);
  if (!node_key) return unrecognised_foreign_key(capability.issuer_key_id);

  const auto* slice = TRY(slice_of(capability));
  TRY(check_genuine(token, *node_key));
  TRY(validate_fs_claim(token.claim));

  // Needs equality, not `satisfy`: a write token does not serve a read, nor the reverse.
  if (capability.permissions != permission_of(request.op)) {
    return operation_not_granted(capability.permissions, request.op);
  }
  // The kind counts as well as the id, so a token for shard 1 of a slice does not open shard 2.
  if (request.slice_id != slice->slice_id || request.kind != slice->kind) {
    return refuse(WrongRecord, "token names another record");
  }
  TRY(check_region(capability, request.region));
  // `max_len` limits writes alone. A payload of exactly that length is accepted.
  if (request.op == FsSliceOp::Write) TRY(check_write_length(request.len, grant.max_len));
  TRY(check_current(capability, now));

  return VerifiedFsSlice{
      .len = request.len,
      .claim = &token.claim,
      .key = node_key,
      .kind = slice->kind,
      .volume_id = slice->volume_id,
      .slice_id = slice->slice_id,
  };
}

}  // namespace corvel::dorva
