/*
 * Runs the signature and digest checks on good and damaged input. Test signers make real minisign
 * signatures, and each row then changes one thing: the data, the signature text or the key. The
 * expected text is part of the message, which also pins the stage that refuses the row.
 */
#include "corvel-channel/verify.hpp"

#include <gmock/gmock.h>

#include "corvel-base/file.hpp"
#include "corvel-base/process.hpp"
#include "corvel-base/text.hpp"
#include "corvel-channel/errors.hpp"
#include "corvel-crypto/digest.hpp"
#include "corvel-record/debug.hpp"
#include "support/minisign.hpp"

namespace corvel::channel {
namespace {

using ::testing::HasSubstr;
using testing::Signer;

std::string outcome(const Result<>& result) {
  return result ? "ok" : result.error().message();
}

TEST(Minisign, AcceptsWhatTheKeySignedAndNothingElse) {
  const Signer publisher, stranger;
  const std::string data = R"({"channel": "stable"})";
  const auto key = publisher.public_key();
  const auto signature = publisher.sign(data);

  // The accepted rows cover empty data, blank lines around the key, CRLF line ends, and a key
  // given as its base64 line alone. Changing "release 7" touches only the trusted comment, so that
  // row fails on the second signature. `-Sl` asks for the legacy kind, which decodes but is then
  // refused, whereas `AA` in place of `RU` overwrites the algorithm bytes and fails in decoding.
  const struct {
    std::string data, signature, key, expected;
  } cases[] = {
      {data, signature, key, "ok"},
      {"", publisher.sign(""), "\n\n" + key + "\n", "ok"},
      {data, replace_all(signature, "\n", "\r\n"), std::string(lines(key)[1]), "ok"},
      {data + ' ', signature, key, "signature verification failed: The signature verification"},
      {data, replace_all(signature, "release 7", "release 8"), key, "The signature verification"},
      {data, stranger.sign(data), key, "created with a different key"},
      {data, publisher.sign(data, "-Sl"), key, "failed: Unexpected signature algorithm"},
      {data, replace_all(signature, "\nRU", "\nAA"), key, "algorithm is not supported"},
      {data, signature.substr(0, signature.size() - 9), key, "signature: Invalid encoding"},
      {data, "", key, "invalid minisign signature: Invalid encoding"},
      {data, "ab\xff", key, "not utf-8: invalid utf-8 sequence of 1 bytes from index 2"},
      {data, signature, "", "invalid publisher public key: Invalid encoding"},
  };
  for (const auto& test : cases) {
    EXPECT_THAT(outcome(verify_minisign(test.data, test.signature, test.key)),
                HasSubstr(test.expected));
  }
  // The test signer's key is not the publisher's, so this fails whether or not the build has a
  // publisher key.
  EXPECT_FALSE(verify_publisher_signature(data, signature));
}

TEST(Sha256, MustBeWrittenInLowerCaseAndMatch) {
  const auto digest = crypto::sha256_hex("artifact");
  EXPECT_TRUE(verify_sha256("artifact", digest));
  // The actual digest is not checked for its form: "other" is simply reported as a mismatch.
  EXPECT_EQ(outcome(verify_sha256_hex("other", digest)),
            "sha256 mismatch: expected " + digest + ", got other");

  // Each malformed text is passed as both arguments, so a plain comparison would succeed. The
  // refusal proves that the form of the expected digest is checked first.
  for (const auto& malformed :
       {ascii_upper(digest), digest.substr(1), digest + '0', std::string()}) {
    const auto result = verify_sha256_hex(malformed, malformed);
    EXPECT_EQ(record::to_debug(*result.error().find<IntegrityError>()),
              "MalformedExpected(\"" + malformed + "\")");
  }
}

}  // namespace
}  // namespace corvel::channel
