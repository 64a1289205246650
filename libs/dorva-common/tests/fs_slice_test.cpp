/*
 * Takes a slice token from its root key to a storage node and back: the root mints or signs a
 * claim, a verifier built from one node's derived key checks it against a request, and the
 * verified result signs a receipt that the root checks in turn. The fixture holds one good token,
 * request and node pair. Tests copy these, spoil a part and compare the error text, so a wrong
 * message fails as surely as a wrong verdict. The clock stands still at 1000 seconds, which makes
 * the time limits exact.
 */
#include <gmock/gmock.h>

#include "corvel-base/text.hpp"
#include "corvel-crypto/digest.hpp"
#include "dorva-common/compact.hpp"
#include "dorva-common/fs/root_key.hpp"
#include "dorva-common/tests/outcome.hpp"

namespace corvel::dorva {
namespace {

using namespace std::string_literals;
using ::testing::HasSubstr;
using Slice = CapabilityResource::FsSlice;
using Shard = FsRecordKind::Shard;

class FsSlice : public ::testing::Test {
 protected:
  // Takes the record from `write`, so a token for another operation still names the same record
  // and differs in what it permits.
  FsSliceToken mint(FsSliceOp op) const {
    return *root.mint_fs_slice({.grant = {.max_len = 4096, .targets = nodes, .required_acks = 2},
                                .ttl = 300s,
                                .tenant = {.tenant_shard = 9, .region = 3},
                                .kind = write.kind,
                                .slice_id = write.slice_id,
                                .op = op},
                               clock);
  }

  // Verifies the token under the node's own key first, since a signer comes from a verified write.
  // The root {7} and the length 4096 must stay equal to those in `expectation`.
  FsWriteReceipt receipt_of(const StorageNodeId& node) const {
    const FsSliceVerifier own(root.derive_node_key(node));
    return *own.verify(token, write, clock.now())->receipt_signer()->sign({7}, 4096);
  }

  // Repeats as literals the shard 9 and region 3 given in `mint`, and reads the slice and session
  // from the token. A change to either function must be made in both.
  FsWriteExpectation expectation() const {
    const auto& slice = *token.claim.capability.resource.get_if<Slice>();
    return {"r1",
            nodes,
            slice.volume_id,
            slice.slice_id,
            slice.kind,
            9,
            3,
            token.claim.grant.session_id,
            0,
            {7},
            4096};
  }

  // Kept apart from `root` so that the key derivation can be recomputed from the raw bytes.
  const std::string secret = std::string(32, 'r');
  const FsRootKey root{"r1", CapabilityKey::from_bytes(to_bytes32(secret))};
  const ManualClock clock{Time::from_unix(1000)};
  // A default-made id is a new one, so these two differ; a grant with equal targets would be
  // refused.
  const std::vector<StorageNodeId> nodes{{}, {}};
  const FsSliceRequest write{
      .len = 4096, .kind = Shard{1, 4, 2}, .region = 3, .op = FsSliceOp::Write};
  // Members are initialised in the order of declaration, and `mint` reads `root`, `clock`, `nodes`
  // and `write`, so this must stay below them.
  const FsSliceToken token = mint(FsSliceOp::Write);
  // Stands for the second target, whose tag is `macs[1]`.
  const FsSliceVerifier verifier{root.derive_node_key(nodes[1])};
};

TEST_F(FsSlice, HasTheAgreedBytesLabelsAndKeys) {
  const std::string node(view_of(nodes[1].uuid.bytes));
  const FsSliceGrant grant{
      .max_len = 4096, .targets = {nodes[1]}, .required_acks = 1, .intent_generation = 1};
  // The first 17 bytes are not compared. The length 4096 follows as a varint, 80 20: its low seven
  // bits are zero with the continuation bit set, then 4096 / 128 = 32.
  EXPECT_EQ(to_hex(encode(grant)->substr(17)), "80200110" + to_hex(node) + "01000100");
  EXPECT_EQ(to_hex(*encode(write.kind)), "01010402");

  // Recomputes the key without `derive_node_key`, so a changed label, salt or order of the inputs
  // shows up here. The id goes in as raw bytes, not as text.
  const auto key = crypto::hkdf_sha256(secret, "", "dorva-fs-node-key-v1" + node, 32);
  // The `s` suffix keeps the zero byte that ends the label; as a plain C string the label would
  // stop before it.
  EXPECT_EQ(view_of(token.macs[1]),
            crypto::hmac_sha256(key, "dorva-fs-slice-token-v1\0"s + node + *encode(token.claim)));

  const auto receipt = receipt_of(nodes[1]);
  // Same node key as for the token, but another label, so a tag made for one cannot serve as the
  // other.
  EXPECT_EQ(view_of(receipt.mac),
            crypto::hmac_sha256(key, "dorva-fs-write-receipt-v1\0"s + *encode(receipt.body)));
}

TEST_F(FsSlice, SignsOnlySoundClaims) {
  // Static because the cases must convert to function pointers, which a lambda with captures
  // cannot do.
  static const auto kind = [](FsSliceClaim& claim) -> FsRecordKind& {
    return claim.capability.resource.get_if<Slice>()->kind;
  };
  // Limits are tried on both sides: 16 targets pass and 17 fail, and with two targets 0 and 3 acks
  // fail. Shard 5 of 4 + 1 is one too far, while 255 of 255 + 1 passes although that sum does not
  // fit in a byte. Permissions 3 join read and write; 0x8000 is a single bit but no operation.
  const std::pair<void (*)(FsSliceClaim&), std::string> cases[] = {
      {[](auto& c) { c.capability.issuer_key_id = "r2"; }, "\"r2\" not recognised"},
      {[](auto& c) { c.capability.domain = CapabilityDomain::Block; }, "expected Filesystem"},
      {[](auto& c) { c.capability.resource = {}; }, "resource is not a slice"},
      {[](auto& c) { kind(c) = Shard{5, 4, 1}; }, "invalid shard kind"},
      {[](auto& c) { kind(c) = Shard{0, 4, 0}; }, "invalid shard kind"},
      {[](auto& c) { kind(c) = Shard{255, 255, 1}; }, "ok"},
      {[](auto& c) { c.capability.permissions = {3}; }, "exactly one operation"},
      {[](auto& c) { c.capability.permissions = {0x8000}; }, "exactly one operation"},
      {[](auto& c) { ++c.capability.expires_at; }, "TTL 301s exceeds maximum 300s"},
      {[](auto& c) { c.grant.targets.resize(16); }, "ok"},
      {[](auto& c) { c.grant.targets.resize(17); }, "target count out of range"},
      {[](auto& c) { c.grant.targets[1] = c.grant.targets[0]; }, "repeated target"},
      {[](auto& c) { c.grant.required_acks = 0; }, "required acks out of range"},
      {[](auto& c) { c.grant.required_acks = 3; }, "required acks out of range"},
      {[](auto& c) { c.grant.max_len = 0; }, "write with no length"},
  };
  for (const auto& [change, expected] : cases) {
    auto claim = token.claim;
    change(claim);
    const auto text = outcome(root.sign_fs_slice(claim));
    // "ok" is compared whole, because a search for it would also succeed in any message with the
    // word "token".
    EXPECT_TRUE(expected == "ok" ? text == "ok" : text.contains(expected)) << text;
  }
}

TEST_F(FsSlice, GrantsOneOperationOnOneRecord) {
  const std::pair<void (*)(FsSliceRequest&), std::string> cases[] = {
      {[](auto&) {}, "ok"},
      {[](auto& r) { r.op = FsSliceOp::Delete; }, "token grants 0x0002, operation is Delete"},
      {[](auto& r) { r.slice_id = {}; }, "token names another record"},
      {[](auto& r) { r.kind = Shard{2, 4, 2}; }, "token names another record"},
      {[](auto& r) { r.region = 4; }, "token region 3, expected 4"},
      {[](auto& r) { r.len.reset(); }, "invalid slice grant: write without a length"},
      {[](auto& r) { r.len = 4097; }, "payload of 4097 bytes exceeds the token limit of 4096"},
  };
  for (const auto& [change, expected] : cases) {
    auto request = write;
    change(request);
    EXPECT_EQ(outcome(verifier.verify(token, request, clock.now())), expected);
  }
  // Minted at 1000 for 300 seconds, the token is already refused at 1300 itself.
  EXPECT_THAT(outcome(verifier.verify(token, write, clock.now() + 300s)), HasSubstr("expired"));
}

TEST_F(FsSlice, FailsAtANodeWhenItsClaimOrItsTagIsChanged) {
  const auto bytes = *encode(token);
  // The encoding ends in two tags of 32 bytes. The first belongs to `nodes[0]`, which this
  // verifier cannot check, so a flipped bit there goes unnoticed; anywhere else it must be
  // refused, by the decoder or by the verifier.
  const size_t foreign_tag = bytes.size() - 64;
  for (size_t at = 0; at < bytes.size(); ++at) {
    auto changed = bytes;
    changed[at] ^= 1;
    const auto read = decode<FsSliceToken>(changed);
    const bool passes = read && verifier.verify(*read, write, clock.now());
    EXPECT_EQ(passes, at >= foreign_tag && at < foreign_tag + 32) << at;
  }

  auto cut = token;
  cut.macs.pop_back();
  EXPECT_THAT(outcome(verifier.verify(cut, write, clock.now())), HasSubstr("MAC counts differ"));
  const FsSliceVerifier stranger(root.derive_node_key({}));
  EXPECT_THAT(outcome(stranger.verify(token, write, clock.now())), HasSubstr("is not a target"));
}

TEST_F(FsSlice, ANodeMayHoldKeysOfSeveralRoots) {
  const auto current = root.derive_node_key(nodes[0]);
  const FsRootKey next{"r2", CapabilityKey::generate()};
  // The key of "r2" comes first although "r1" issued the token, so the verifier has to find the
  // matching key rather than try the first.
  const auto both = *FsSliceVerifier::with_keys({next.derive_node_key(nodes[0]), current});
  EXPECT_TRUE(both.verify(token, write, clock.now()));

  EXPECT_THAT(outcome(FsSliceVerifier::with_keys({})), HasSubstr("no node keys"));
  EXPECT_THAT(outcome(FsSliceVerifier::with_keys({current, current})), HasSubstr("repeated"));
  EXPECT_THAT(outcome(FsSliceVerifier::with_keys({current, next.derive_node_key(nodes[1])})),
              HasSubstr("more than one node"));
}

TEST_F(FsSlice, OnlyAVerifiedWriteGetsAReceipt) {
  const auto signer = *verifier.verify(token, write, clock.now())->receipt_signer();
  EXPECT_EQ(outcome(signer.sign({}, 4095)), "receipt len does not match");

  auto read = write;
  read.op = FsSliceOp::Read;
  const auto read_token = mint(FsSliceOp::Read);
  // The read itself verifies; it is the request for a signer that fails, as that needs the write
  // permission.
  EXPECT_EQ(outcome(verifier.verify(read_token, read, clock.now())->receipt_signer()),
            "token grants 0x0001, operation is Write");
}

TEST_F(FsSlice, ReceiptsMustBeGenuineExpectedAndOnePerNode) {
  std::vector receipts{receipt_of(nodes[0]), receipt_of(nodes[1])};
  EXPECT_EQ(*root.verify_receipts(receipts, expectation()), nodes);

  const std::pair<void (*)(FsWriteExpectation&), std::string> cases[] = {
      {[](auto& e) { e.key_id = "r2"; }, "not recognised"},
      {[](auto& e) { e.targets = e.targets.first(1); }, "is not a target"},
      {[](auto& e) { e.slice_id = {}, e.len = 1; }, "receipt slice_id does not match"},
      {[](auto& e) { e.root = {}; }, "receipt root does not match"},
  };
  for (const auto& [change, expected] : cases) {
    auto changed = expectation();
    change(changed);
    EXPECT_THAT(outcome(root.verify_receipts(receipts, changed)), HasSubstr(expected));
  }

  // The tag was made with the key of `nodes[1]`, so it fails under the key of the node now named.
  // That is reported before the repeated node; the true copy below gets past the tag and meets the
  // duplicate check.
  receipts[1].body.node_id = nodes[0];
  EXPECT_EQ(outcome(root.verify_receipts(receipts, expectation())), "invalid MAC");
  receipts[1] = receipts[0];
  EXPECT_THAT(outcome(root.verify_receipts(receipts, expectation())), HasSubstr("more than one"));
}

}  // namespace
}  // namespace corvel::dorva
