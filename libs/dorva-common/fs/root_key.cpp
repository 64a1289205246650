/*
 * Mints file-slice tokens and checks the write receipts that nodes send back, both with node keys
 * derived on the spot from the one root key. A mint request becomes a stamped claim, which is
 * validated, encoded once and given one MAC per target. A receipt is taken apart in a fixed order:
 * key id, node, MAC, and only then what it says. Nothing is kept between calls.
 */
#include "dorva-common/fs/root_key.hpp"

#include <algorithm>
#include <unordered_set>

#include "corvel-base/unicode.hpp"
#include "dorva-common/compact.hpp"
#include "dorva-common/fs/rules.hpp"

namespace corvel::dorva {
namespace {

// Runs once the MAC has passed, so a mismatch here means a genuine receipt for some other write.
// When several fields differ, the first in the table is the one reported.
Result<> check_says(const FsReceiptBody& body, const FsWriteExpectation& expected) {
  const std::pair<std::string_view, bool> agreements[] = {
      {"volume_id", body.volume_id == expected.volume_id},
      {"slice_id", body.slice_id == expected.slice_id},
      {"kind", body.kind == expected.kind},
      {"tenant_shard", body.tenant_shard == expected.tenant_shard},
      {"region", body.region == expected.region},
      {"session_id", body.session_id == expected.session_id},
      {"intent_generation", body.intent_generation == expected.intent_generation},
      {"root", body.root == expected.root},
      {"len", body.len == expected.len},
  };
  for (const auto& [field, agrees] : agreements) {
    if (!agrees) return receipt_mismatch(field);
  }
  return {};
}

}  // namespace

// The derivation input is the 20-byte label followed by the 16 raw bytes of the UUID. The same
// node therefore gets the same key each time, and no node key has to be stored.
NodeKey FsRootKey::derive_node_key(const StorageNodeId& node_id) const {
  const auto info = std::string(NODE_KEY_LABEL).append(view_of(node_id.uuid.bytes));
  return {.key_id = key_id, .key = key.derive(info), .node_id = node_id};
}

Result<FsSliceToken> FsRootKey::mint_fs_slice(FsSliceMintRequest request,
                                              const Clock& clock) const {
  CapabilityClaim capability{
      .issuer_key_id = key_id,
      .domain = CapabilityDomain::Filesystem,
      .resource = CapabilityResource::FsSlice{request.volume_id, request.slice_id, request.kind},
      .permissions = permission_of(request.op),
      .tenant = request.tenant,
  };
  return sign_fs_slice({
      .capability = TRY(stamped(std::move(capability), clock.now(), request.ttl)),
      .grant = std::move(request.grant),
  });
}

Result<FsSliceToken> FsRootKey::sign_fs_slice(FsSliceClaim claim) const {
  // The MACs below come from this root key, so a claim that names another key would carry tags
  // which the named key cannot reproduce.
  if (claim.capability.issuer_key_id != key_id) {
    return unrecognised_issuer_key(claim.capability.issuer_key_id);
  }
  TRY(validate_fs_claim(claim));

  const auto encoding = TRY(encode(claim));
  std::vector<Bytes32> macs;
  for (const auto& target : claim.grant.targets) {
    // The target's UUID goes into both the key and the message, so the MAC at position i fits
    // target i alone.
    macs.push_back(
        derive_node_key(target).mac(SLICE_TOKEN_LABEL, {view_of(target.uuid.bytes), encoding}));
  }
  return FsSliceToken{std::move(claim), std::move(macs)};
}

Result<const FsWriteReceipt*> FsRootKey::verify_receipt(const FsWriteReceipt& receipt,
                                                        const FsWriteExpectation& expected) const {
  const auto& body = receipt.body;
  // Both comparisons are needed: the receipt must name the key that the write expects, and that
  // key must be this one.
  if (body.key_id != expected.key_id || body.key_id != key_id) {
    return unrecognised_foreign_key(body.key_id);
  }
  // A key can be derived for any node id, so a valid MAC does not prove that the node was part of
  // the write. The list does.
  if (std::ranges::find(expected.targets, body.node_id) == expected.targets.end()) {
    return not_a_target(body.node_id);
  }

  const auto encoding = TRY(encode(body));
  // The key follows from the node id in the receipt, so a node cannot sign in the name of another.
  TRY(derive_node_key(body.node_id).verify(WRITE_RECEIPT_LABEL, {encoding}, receipt.mac));
  TRY(check_says(body, expected));
  // Points at the caller's own receipt, which must outlive the result.
  return &receipt;
}

Result<std::vector<StorageNodeId>> FsRootKey::verify_receipts(
    std::span<const FsWriteReceipt> receipts, const FsWriteExpectation& expected) const {
  std::vector<StorageNodeId> nodes;
  std::unordered_set<StorageNodeId> seen;
  // One bad receipt fails the whole call. Receipts from nodes A, B and A again end in
  // `DuplicateReceipt`, not in a list of two; an empty span gives an empty list.
  for (const auto& receipt : receipts) {
    const auto& node_id = TRY(verify_receipt(receipt, expected))->body.node_id;
    if (!seen.insert(node_id).second) {
      return refuse(CapabilityTokenError::DuplicateReceipt, "more than one receipt from node {}",
                    node_id);
    }
    nodes.push_back(node_id);
  }
  return nodes;
}

std::string FsRootKey::to_string() const {
  return fmt::format(R"(FsRootKey {{ key_id: {}, key: "<redacted>" }})", quote(key_id));
}

}  // namespace corvel::dorva
