/*
 * Checks the digests, derivations, signatures, encodings and secret helpers. Known vectors pin the
 * exact output, round trips cover the lengths between them, and malformed input must come back as
 * an error or false. The tests share no state.
 */
#include <gtest/gtest.h>

#include "corvel-base/text.hpp"
#include "corvel-crypto/digest.hpp"
#include "corvel-crypto/ed25519.hpp"
#include "corvel-crypto/encoding.hpp"
#include "corvel-crypto/secrets.hpp"

namespace corvel::crypto {
namespace {

// Each algorithm is checked through the one-shot function and through a reused `Hasher`.
TEST(Digest, MatchesPublishedVectorsWholeAndInPieces) {
  const std::pair<Algorithm, std::string> vectors[] = {
      {Algorithm::Sha1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {Algorithm::Sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {Algorithm::Sha512,
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
       "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
      {Algorithm::Blake2b512,
       "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
       "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923"},
  };
  for (const auto& [algorithm, expected] : vectors) {
    EXPECT_EQ(digest_hex(algorithm, "abc"), expected);

    Hasher hasher(algorithm);
    // This message is finished and its digest dropped, so the expected value below also shows that
    // `finish` leaves nothing behind.
    hasher.update("an earlier message");
    hasher.finish();
    hasher.update("a");
    hasher.update("bc");
    EXPECT_EQ(hasher.finish_hex(), expected);
  }
}

TEST(Digest, DerivationsMatchTheirRfcs) {
  EXPECT_EQ(to_hex(hmac_sha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");

  // 42 bytes need two HKDF blocks, so both the chaining and the cut of the last block are covered.
  const std::string secret(22, '\x0b');
  EXPECT_EQ(to_hex(hkdf_sha256(secret, *from_hex("000102030405060708090a0b0c"),
                               *from_hex("f0f1f2f3f4f5f6f7f8f9"), 42)),
            "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
  // The same secret without salt or info, which also passes empty views down to the HMAC.
  EXPECT_EQ(to_hex(hkdf_sha256(secret, {}, {}, 42)),
            "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");

  const auto dns = *Uuid::parse("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
  EXPECT_EQ(uuid_v5(dns, "www.example.com").to_string(), "2ed6657d-e927-568b-95e1-2665a8aea6a2");
}

TEST(Ed25519, SignsAsTheRfcSaysAndRefusesWhatWasChanged) {
  const auto seed = *from_hex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb");
  const auto key = *ed25519_public_key(seed);
  const auto signature = *ed25519_sign(seed, "r");
  EXPECT_EQ(to_hex(key), "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
  EXPECT_EQ(to_hex(signature),
            "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
            "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");

  EXPECT_TRUE(ed25519_verify(key, "r", signature));
  EXPECT_FALSE(ed25519_verify(key, "s", signature));
  // One byte short, a signature or key must give false rather than end the process.
  EXPECT_FALSE(ed25519_verify(key, "r", signature.substr(1)));
  EXPECT_FALSE(ed25519_verify(key.substr(1), "r", signature));
  // A seed of five bytes comes back as an error, before OpenSSL sees it.
  EXPECT_FALSE(ed25519_sign("short", "r"));
}

// Encoding and decoding are compared with the same table, then other spellings of such values are
// refused.
TEST(Base64, HasOneSpellingForEachValue) {
  const struct {
    std::string bytes, standard, url_safe;
  } cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xfb\xff", "+/8=", "-_8"},
  };
  for (const auto& [bytes, standard, url_safe] : cases) {
    EXPECT_EQ(base64_encode(bytes), standard);
    EXPECT_EQ(base64url_encode(bytes), url_safe);
    EXPECT_EQ(base64_decode(standard).ok(), bytes);
    EXPECT_EQ(base64url_decode(url_safe).ok(), bytes);
  }

  // In order: no padding, too little, stray bits in the last symbol, a lone symbol, padding alone,
  // padding in the middle, a line break, and symbols of the other alphabet.
  for (auto bad : {"Zg", "Zg=", "Zh==", "Z===", "====", "Zg==Zg==", "Zm9v\n", "-_8="}) {
    EXPECT_FALSE(base64_decode(bad)) << bad;
  }
  // Padding, a lone symbol and a symbol of the standard alphabet.
  for (auto bad : {"Zg==", "Z", "+/8"}) EXPECT_FALSE(base64url_decode(bad)) << bad;
}

TEST(Base64, DecodesEveryLengthAndNamesTheFirstBadSymbol) {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  // Passes through all three remainders of a division by three, and length 0.
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    const auto prefix = bytes.substr(0, length);
    EXPECT_EQ(base64_decode(base64_encode(prefix)).ok(), prefix) << length;
    EXPECT_EQ(base64url_decode(base64url_encode(prefix)).ok(), prefix) << length;
  }

  const auto text = base64_encode(bytes);
  // The 256 bytes encode to 344 symbols, two of them padding. The offsets cover each place in a
  // group of four, a group in the middle and the last four symbols.
  for (const std::size_t at : {0UL, 1UL, 2UL, 3UL, 4UL, 201UL, text.size() - 4, text.size() - 3}) {
    auto spoiled = text;
    spoiled[at] = '*';
    // For offset 3 this second bad symbol falls into the next group; for the last two offsets it
    // replaces a padding sign.
    spoiled[at + 2] = '*';  // a later one is not the one named
    const auto decoded = base64_decode(spoiled);
    ASSERT_FALSE(decoded) << at;
    // 42 is the byte value of the asterisk.
    EXPECT_EQ(decoded.error().message(), fmt::format("Invalid symbol 42, offset {}.", at));
  }
}

TEST(Pem, ReadsOnBehindAMalformedSection) {
  const std::string der(100, 'x');
  // The sections are one with bad symbols, one cut off by the next opening marker, a good one with
  // CRLF line ends, and one cut off by the end of the text. The comment in front adds no entry.
  const auto sections = pem_decode(
      "a comment\n-----BEGIN A-----\n!!!!\n-----END A-----\n"
      "-----BEGIN CUT SHORT-----\nZm9v\n" +
      replace_all(pem_encode("CERTIFICATE", der), "\n", "\r\n") + "-----BEGIN LAST-----\n");

  ASSERT_EQ(sections.size(), 4);
  EXPECT_FALSE(sections[0] || sections[1] || sections[3]);
  EXPECT_EQ(sections[2]->label, "CERTIFICATE");
  // 100 bytes fill three base64 lines, so this also checks that the lines are joined without their
  // line ends.
  EXPECT_EQ(sections[2]->der, der);
}

// Compares a secret with a copy, with a second generated one and with its own beginning.
TEST(Secrets, AreFreshAndCompareByContent) {
  const auto secret = generate_secret();
  EXPECT_EQ(base64url_decode(secret)->size(), 32);
  EXPECT_TRUE(constant_time_equal(secret, std::string(secret)));
  EXPECT_FALSE(constant_time_equal(secret, generate_secret()));
  // 32 bytes encode to 43 symbols, so this prefix lacks just the last one and must differ by
  // length.
  EXPECT_FALSE(constant_time_equal(secret, secret.substr(0, 42)));
}

}  // namespace
}  // namespace corvel::crypto
