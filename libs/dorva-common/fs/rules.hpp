// What the minting side and the nodes must do alike. For this library's sources.
#pragma once

#include <string_view>

#include "dorva-common/claim_rules.hpp"
#include "dorva-common/fs/records.hpp"

namespace corvel::dorva {

// The labels keep the three uses of key material apart. Changing one makes every token and receipt
// in flight invalid, and cuts off every node that still has the old one.
inline constexpr std::string_view NODE_KEY_LABEL = "dorva-fs-node-key-v1";
inline constexpr std::string_view SLICE_TOKEN_LABEL = "dorva-fs-slice-token-v1";
inline constexpr std::string_view WRITE_RECEIPT_LABEL = "dorva-fs-write-receipt-v1";
static_assert(NODE_KEY_LABEL.size() == 20 && SLICE_TOKEN_LABEL.size() == 23 &&
              WRITE_RECEIPT_LABEL.size() == 25);

/// The slice that a claim in the file-system domain names.
Result<const CapabilityResource::FsSlice*> slice_of(const CapabilityClaim& claim);

Error invalid_slice_grant(std::string_view reason);
Error target_count_out_of_range();
Error not_a_target(const StorageNodeId& node_id);
Error receipt_mismatch(std::string_view field);

/// For a key id that came from outside, of which only the beginning is echoed.
Error unrecognised_foreign_key(std::string_view key_id);

}  // namespace corvel::dorva
