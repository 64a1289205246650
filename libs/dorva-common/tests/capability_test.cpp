/*
 * Pins down capability tokens, the compact encoding and key files. All but one of the token tests
 * start from the same admin claim, signed under one fixed key, and vary it or what is asked of it.
 * Errors are compared by their text, so that a case fails when the wrong rule refuses it;
 * rewording a message means changing it here too. One test needs the `openssl` program, and
 * another writes to a temporary folder.
 */
#include "dorva-common/capability.hpp"

#include <gmock/gmock.h>

#include "corvel-base/process.hpp"
#include "corvel-base/text.hpp"
#include "dorva-common/compact.hpp"
#include "dorva-common/tests/outcome.hpp"

namespace corvel::dorva {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

const auto KEY = CapabilityKey::from_bytes(to_bytes32(std::string(32, 'k')));
const CapabilitySigner SIGNER(KEY);
const auto VERIFIER = CapabilityVerifier::single(KEY);
const auto ONE = *Uuid::parse("00000000-0000-0000-0000-000000000001");

// Holds from second 100 up to 400. The silo is set to the nil UUID because a default one is
// random, and the encoding would then differ from run to run.
CapabilityClaim admin_claim() {
  return {.issuer_key_id = "k1",
          .issued_at = 100,
          .expires_at = 400,
          .domain = CapabilityDomain::Admin,
          .permissions = {0x803f},
          .nonce = 1,
          .tenant = {.silo_id = {Uuid{}}, .region = 1}};
}

// Repeats what the claim says and asks only for reading, so a verifier has nothing to object to
// until a test changes something.
CapabilityExpectation expectation_of(const CapabilityClaim& claim) {
  return {claim.resource, claim.tenant, {CapabilityPermissions::READ}, claim.domain};
}

TEST(Capability, HasTheAgreedBytesAndTheTagThatOpensslComputes) {
  const auto claim = *encode(admin_claim());
  // The bytes are spelled out and not merely read back, so a change that `encode` and `decode`
  // share is noticed as well.
  EXPECT_EQ(to_hex(claim), "02026b316490030600bf80020110" + repeat("00", 16) + "00000001");

  // A second implementation computes the tag. The key can be passed as an argument because it
  // consists of 32 printable letters.
  const auto hmac =
      run_process({.argv = {"openssl", "dgst", "-sha256", "-binary", "-hmac", std::string(32, 'k')},
                   .input = claim,
                   .timeout = 60s});
  // The tag follows the claim directly, with no length in between.
  EXPECT_EQ(*encode(*SIGNER.sign(admin_claim())), claim + hmac->out);
}

TEST(Capability, FailsWhenAnyByteIsChangedOrCutOff) {
  // The object name and the project put text, a non-ASCII letter and a filled optional into the
  // bytes under test.
  auto claim = admin_claim();
  claim.resource = CapabilityResource::Object{.bucket = "images", .key = "é/file"};
  claim.tenant.project_id.emplace();
  const auto token = *SIGNER.sign(claim);
  // The expectation is taken from the claim as decoded, so a changed tenant or resource still
  // agrees with it. Decoding or the MAC has to catch the change.
  const auto passes = [&](std::string_view bytes) {
    const auto read = decode<CapabilityToken>(bytes);
    return read && VERIFIER.verify(*read, expectation_of(read->claim), Time::from_unix(200));
  };

  const auto bytes = *encode(token);
  ASSERT_TRUE(passes(bytes));
  EXPECT_EQ(*CapabilityToken::from_header(*token.to_header()), token);
  EXPECT_FALSE(passes(bytes + '\0'));

  // Cutting at 0 also covers empty input.
  for (size_t at = 0; at < bytes.size(); ++at) {
    EXPECT_FALSE(passes(bytes.substr(0, at))) << at;
    // Four of the masks flip a single bit and the last flips all eight. 0x80 is the bit that says
    // whether a number goes on in the next byte.
    for (const int flipped : {0x01, 0x02, 0x10, 0x80, 0xff}) {
      auto changed = bytes;
      changed[at] ^= static_cast<char>(flipped);
      EXPECT_FALSE(passes(changed)) << at << " ^ " << flipped;
    }
  }
}

TEST(Compact, ReadsOnlyTheOneSpellingOfANumberInRange) {
  EXPECT_EQ(*decode<uint16_t>(*from_hex("ffff03")), 0xffff);
  EXPECT_EQ(*decode<uint64_t>(*from_hex("ffffffffffffffffff01")), UINT64_MAX);
  // Each byte carries seven bits, lowest first, so this is 4 << 14 = 65536, one more than fits.
  EXPECT_FALSE(decode<uint16_t>(*from_hex("808004")));
  // The number 1 stretched to two bytes; accepting it would give one value two encodings.
  EXPECT_FALSE(decode<uint16_t>(*from_hex("8100")));
  // Nine bytes hold 63 bits, which leaves room for a single bit in the tenth.
  EXPECT_FALSE(decode<uint64_t>(*from_hex("ffffffffffffffffff02")));
  // Announces 4294967295 elements and supplies one byte, so the length cannot be taken at its
  // word.
  EXPECT_FALSE(decode<std::vector<uint8_t>>(*from_hex("ffffffff0f00")));
}

TEST(Capability, SignsOnlySoundClaims) {
  // The limit is inclusive: 14500 - 100 is exactly 14400 and passes, one second more does not. The
  // last case has the largest possible expiry and shows that the lifetime is computed without
  // wrapping round.
  const std::pair<void (*)(CapabilityClaim&), std::string> cases[] = {
      {[](auto& c) { c.version = 1; }, "unsupported capability token version 1; expected 2"},
      {[](auto& c) { c.permissions = {0x40}; }, "unknown capability permission bits: 0x0040"},
      {[](auto& c) { c.permissions = {0}; }, "capability token grants no permissions"},
      {[](auto& c) { c.expires_at = 99; }, "invalid time window: expires_at 99 <= issued_at 100"},
      {[](auto& c) { c.expires_at = 14500; }, "ok"},
      {[](auto& c) { c.expires_at = 14501; }, "TTL 14401s exceeds maximum 14400s"},
      {[](auto& c) { c.expires_at = ~0UL; }, "TTL 18446744073709551515s exceeds maximum 14400s"},
  };
  for (const auto& [change, expected] : cases) {
    auto claim = admin_claim();
    change(claim);
    EXPECT_EQ(outcome(SIGNER.sign(claim)), expected);
  }
}

TEST(Capability, SignsFromTheCurrentSecond) {
  // The clock stands 0.4 seconds past the given second, to show that the fraction is dropped:
  // second 7 plus four hours ends at 14407.
  const auto sign_at = [](int64_t second, Duration ttl) {
    return SIGNER.sign_now("k1", CapabilityDomain::Job, {}, {1}, {}, ttl,
                           ManualClock(Time::from_unix(second, 400'000'000)));
  };
  EXPECT_EQ(sign_at(7, 4h)->claim.expires_at, 14407);
  // One nanosecond too many is refused, so the lifetime is compared before it is cut to whole
  // seconds.
  EXPECT_EQ(outcome(sign_at(7, 4h + 1ns)), "TTL 14400.000000001s exceeds maximum 14400s");
  // Half a second later is still second 7, which leaves an empty window.
  EXPECT_THAT(outcome(sign_at(7, 500ms)), StartsWith("invalid time window"));
  EXPECT_EQ(outcome(sign_at(-1, 1h)), "timestamp is before the Unix epoch");
  EXPECT_THAT(outcome(sign_at(INT64_MAX - 5, 1h)), StartsWith("timestamp overflow"));
}

TEST(Capability, MustBeWhatTheRequestNeeds) {
  auto claim = admin_claim();
  claim.permissions = {0x0003};
  const auto token = *SIGNER.sign(claim);

  // Each case changes one part of the expectation while the token stays the same. The last two
  // concern permissions: 3 lacks the bit 4 of the required 7, and a requirement of 0 is refused
  // although it asks for nothing.
  const std::pair<void (*)(CapabilityExpectation&), std::string> cases[] = {
      {[](auto& e) { e.domain = CapabilityDomain::Block; }, "token domain Admin, expected Block"},
      {[](auto& e) { e.resource = CapabilityResource::Bucket{{ONE}, "b"}; },
       fmt::format(R"(token resource Cluster, expected Bucket {{ account_id: AccountId({}), )"
                   R"(bucket: "b" }})",
                   ONE)},
      {[](auto& e) { e.tenant.silo_id = {ONE}; },
       fmt::format("token silo {}, expected {}", Uuid{}, ONE)},
      {[](auto& e) { e.tenant.project_id = ProjectId{ONE}; },
       fmt::format("token project None, expected Some(ProjectId({}))", ONE)},
      {[](auto& e) { e.tenant.user_id = UserId{ONE}; },
       fmt::format("token user None, expected Some(UserId({}))", ONE)},
      {[](auto& e) { e.tenant.tenant_shard = 3; }, "token tenant shard 0, expected 3"},
      {[](auto& e) { e.tenant.region = 2; }, "token region 1, expected 2"},
      {[](auto& e) { e.required = {7}; }, "token grants 0x0003, need 0x0007"},
      {[](auto& e) { e.required = {0}; }, "token grants 0x0003, need 0x0000"},
  };
  for (const auto& [change, expected] : cases) {
    auto expectation = expectation_of(claim);
    change(expectation);
    EXPECT_EQ(outcome(VERIFIER.verify(token, expectation, Time::from_unix(200))), expected);
  }
  // 0x8000 shares no bit with 7 and still satisfies it, so `satisfy` is more than a bit mask test.
  EXPECT_TRUE(CapabilityPermissions{0x8000}.satisfy({7}));
}

// Issued at 100, the token passes from 40 on, which allows for a signer whose clock is 60 seconds
// ahead. The expiry has no such margin, and second 400 itself is already too late.
TEST(Capability, MayBeAMinuteEarlyButNeverLate) {
  const auto token = *SIGNER.sign(admin_claim());
  const auto at = [&](int64_t second) {
    return outcome(VERIFIER.verify(token, expectation_of(token.claim), Time::from_unix(second)));
  };
  EXPECT_EQ(at(39), "token not yet valid: issued_at 100 (now 39)");
  EXPECT_EQ(at(40), "ok");
  EXPECT_EQ(at(399), "ok");
  EXPECT_EQ(at(400), "token expired at 400 (now 400)");
}

TEST(Capability, IsCheckedWithTheKeyOfItsIssuer) {
  const auto token = *SIGNER.sign(admin_claim());
  const auto with = [&](CapabilityVerifier::KeysById keys) {
    return outcome(CapabilityVerifier::multi(std::move(keys))
                       .verify(token, expectation_of(token.claim), Time::from_unix(200)));
  };
  EXPECT_EQ(with({{"k0", CapabilityKey::generate()}, {"k1", KEY}}), "ok");
  // The right key is present under "k2", but only the key filed under the token's own issuer id is
  // tried.
  EXPECT_EQ(with({{"k1", CapabilityKey::generate()}, {"k2", KEY}}), "invalid MAC");
  EXPECT_EQ(with({{"k2", KEY}}), R"(issuer_key_id "k1" not recognised by this verifier)");
}

TEST(KeyFile, IsPrivateAndExactlyOneKeyLong) {
  const auto folder = *TempDir::create();
  const auto path = folder.path() / "cap.key";
  const auto key = to_bytes32(std::string(32, 'k'));

  // Neither a readable file in its place nor a planted link may see the key.
  ASSERT_TRUE(write_atomic(path, std::string(33, 'x'), WORLD_READABLE));
  // The link leads to a file that does not exist. A write that followed it would create `stolen`,
  // which is looked for below.
  std::filesystem::create_symlink(folder.path() / "stolen", folder.path() / "cap.key.tmp");
  EXPECT_THAT(outcome(read_key_file(path)), HasSubstr("exactly 32 bytes, got 33 at"));

  ASSERT_TRUE(write_key_file(path, key));
  EXPECT_EQ(*read_key_file(path), key);
  // The file replaced was readable by everyone, so this also shows that its permissions are not
  // taken over.
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms{0600});
  EXPECT_FALSE(path_exists(folder.path() / "stolen"));
  // The folder "no" does not exist, so the write itself has to fail.
  EXPECT_THAT(outcome(write_key_file(folder.path() / "no/key", key)), StartsWith("I/O error at"));
}

}  // namespace
}  // namespace corvel::dorva
