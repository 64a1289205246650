/*
 * Pins down the canonical form, the fingerprint, the accepted and refused addresses, and how an
 * address is read, written and logged. The accepted and refused lists meet at the length limits,
 * so a limit moved by one byte in either direction fails a test.
 */
#include "corvel-email/email.hpp"

#include <gtest/gtest.h>

#include "corvel-base/text.hpp"
#include "corvel-record/debug.hpp"
#include "corvel-record/json.hpp"

namespace corvel::email {
namespace {

TEST(Email, SpellingsOfOneAddressShareAFormAndAFingerprint) {
  // The no-break space and the ideographic space are trimmed like ASCII blanks, while the dot and
  // the tag stay.
  EXPECT_EQ(canonical_form("\u00a0\t Ada.L+Tag@Example.COM\u3000\n"), "ada.l+tag@example.com");
  // Only ASCII letters are lowered, so the capital A with diaeresis keeps its case.
  EXPECT_EQ(canonical_form("\u00c4 B"), "\u00c4 b");
  EXPECT_EQ(CanonicalEmail::parse(" Test@Example.com")->fingerprint_sha256(),
            "973dfe463ec85785f5f95af5ba3906eedb2d931c24e69824a89ea65dba4e813b");
}

TEST(Email, AcceptsUsableAddresses) {
  // The last two sit on the limits: a local part of 64 bytes, and 2 + 252 = 254 bytes in all.
  for (const std::string& text :
       {std::string("a@b"), std::string("a.b+c@x-1.example"), std::string("!#$%&'*+-/=?^_`{|}~@x"),
        repeat("a", 64) + "@x", "a@" + repeat("x", 252)}) {
    const auto address = CanonicalEmail::parse(" " + text);
    ASSERT_TRUE(address) << text;
    EXPECT_EQ(address->to_string(), text);
  }
}

TEST(Email, RefusesEverythingElseAlike) {
  // The explicit length 4 keeps the text behind the NUL byte. The last two are one byte over the
  // limits, with 65 and 255 bytes.
  const std::string refused[] = {"",
                                 "a",
                                 "@x",
                                 "a@",
                                 "a@b@x",
                                 ".a@x",
                                 "a.@x",
                                 "a..b@x",
                                 "a b@x",
                                 "a\x7f@x",
                                 "\u00e4@x",
                                 "a@\u00e4",
                                 "\"a\"@x",
                                 "a@[127.0.0.1]",
                                 "a@x.",
                                 "a@x..y",
                                 "a@-x",
                                 "a@x-.y",
                                 "a@x_y",
                                 std::string("a\0@x", 4),
                                 repeat("a", 65) + "@x",
                                 "a@" + repeat("x", 253)};
  for (const std::string& text : refused) {
    const auto address = CanonicalEmail::parse(text);
    ASSERT_FALSE(address) << text;
    EXPECT_EQ(address.error().message(), "not a usable email address");
  }
}

TEST(Email, IsParsedWhenReadAndMaskedWhenLogged) {
  const auto address = record::from_json<CanonicalEmail>(R"(" Ada@Example.com")");
  ASSERT_TRUE(address);
  EXPECT_EQ(record::to_json(*address), R"("ada@example.com")");
  EXPECT_EQ(record::to_debug(*address), "CanonicalEmail(***@example.com)");
  // Reading JSON runs the same parse, so a string without a domain is refused there too.
  EXPECT_FALSE(record::from_json<CanonicalEmail>(R"("ada")"));
}

}  // namespace
}  // namespace corvel::email
