// Capability tokens, file-slice tokens and write receipts. An input is their compact encoding.
//
// No fuzzer guesses a MAC, so each claim is also signed here, to reach the checks behind it.

#include "corvel-base/text.hpp"
#include "dorva-common/capability.hpp"
#include "dorva-common/compact.hpp"
#include "dorva-common/fs/root_key.hpp"
#include "fuzz/target.hpp"

namespace corvel::fuzz {
namespace {

using namespace dorva;

// One fixed key signs and verifies, so a token signed here can get past the MAC check, and an
// input gives the same result on every run.
const auto KEY = CapabilityKey::from_bytes({1});
// The clock stands at second 200: a claim that expires at 200 must be refused, and 201 is the
// earliest expiry that may pass.
const auto NOW = Time::from_unix(200);

template <class T>
Result<T> decoded(std::string_view input) {
  auto value = TRY(decode<T>(input));
  require(encode(value).ok() == input, "a value has one spelling", to_hex(input));
  return value;
}

Result<> try_capability(std::string_view input) {
  const auto token = TRY(decoded<CapabilityToken>(input));
  const auto header = TRY(token.to_header());
  require(CapabilityToken::from_header(header).ok() == token, "a header reads back", header);

  const auto& claim = token.claim;
  // The request is copied from the claim, so it asks for exactly what the token grants.
  const CapabilityExpectation asked{claim.resource, claim.tenant, claim.permissions, claim.domain};
  const auto verifier = CapabilityVerifier::single(KEY);
  // The input's own MAC has to fail, so a seed signed with `KEY` would stop the target here.
  require(!verifier.verify(token, asked, NOW), "a forged token is refused", header);

  const CapabilityToken genuine{claim, KEY.mac(TRY(encode(claim)))};
  TRY(verifier.verify(genuine, asked, NOW));
  require(claim.expires_at > uint64_t(NOW.unix_seconds()), "an expired token is refused", header);
  return {};
}

Result<> try_slice(std::string_view input) {
  const auto token = TRY(decoded<FsSliceToken>(input));
  const auto& [capability, grant] = token.claim;
  const auto* slice = capability.resource.get_if<CapabilityResource::FsSlice>();
  // `back()` below needs at least one target.
  if (!slice || grant.targets.empty()) return {};

  // The root takes the key id that the claim names, and the verifier gets the node key of the last
  // target.
  const FsRootKey root{capability.issuer_key_id, KEY};
  const FsSliceVerifier verifier(root.derive_node_key(grant.targets.back()));
  const FsSliceRequest write{.len = grant.max_len,
                             .slice_id = slice->slice_id,
                             .kind = slice->kind,
                             .region = capability.tenant.region,
                             .op = FsSliceOp::Write};
  require(!verifier.verify(token, write, NOW), "a forged token is refused", to_hex(input));

  const auto genuine = TRY(root.sign_fs_slice(token.claim));
  // Either step may refuse the claim, which ends the try quietly; a signer once given must accept
  // the full `max_len`.
  const auto signer = TRY(TRY(verifier.verify(genuine, write, NOW)).receipt_signer());
  require(signer.sign({}, grant.max_len).has_value(), "a write gets a receipt", to_hex(input));
  return {};
}

}  // namespace

void try_input(std::string_view input) {
  // Refusals are ordinary results and are dropped; a broken rule shows through `require`.
  try_capability(input).ignore();
  try_slice(input).ignore();
  decoded<FsWriteReceipt>(input).ignore();
  CapabilityToken::from_header(input).ignore();
}

}  // namespace corvel::fuzz
