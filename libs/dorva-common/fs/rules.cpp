/*
 * Words the refusals that concern file slices in one place and finds the slice that a claim names.
 */
#include "dorva-common/fs/rules.hpp"

#include "corvel-base/unicode.hpp"

namespace corvel::dorva {

namespace {
using enum CapabilityTokenError;
}  // namespace

// The domain is checked first, so a claim from another domain is reported as that and not as a bad
// slice grant. The result points into `claim` and must not outlive it.
Result<const CapabilityResource::FsSlice*> slice_of(const CapabilityClaim& claim) {
  TRY(check_domain(claim, CapabilityDomain::Filesystem));
  const auto* slice = claim.resource.get_if<CapabilityResource::FsSlice>();
  if (!slice) return invalid_slice_grant("resource is not a slice");
  return slice;
}

Error invalid_slice_grant(std::string_view reason) {
  return refuse(InvalidSliceGrant, "invalid slice grant: {}", reason);
}

Error target_count_out_of_range() {
  return invalid_slice_grant("target count out of range");
}

Error not_a_target(const StorageNodeId& node_id) {
  return refuse(NotATarget, "node {} is not a target", node_id);
}

Error receipt_mismatch(std::string_view field) {
  return refuse(ReceiptMismatch, "receipt {} does not match", field);
}

// At most 64 characters are echoed, so an overlong key id cannot swell the error text.
Error unrecognised_foreign_key(std::string_view key_id) {
  return unrecognised_issuer_key(first_chars(key_id, 64));
}

}  // namespace corvel::dorva
