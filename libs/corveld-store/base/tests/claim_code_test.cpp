/*
 * Tests claim codes, poll tokens and the normal form of issuer URLs. A fixed byte source gives the
 * generators exact expected results; the default source is then checked for shape and for the
 * round trip from code to shown form and back.
 */
#include "corveld-store/base/claim_code.hpp"

#include <gtest/gtest.h>

#include "corvel-base/text.hpp"

namespace corvel::store {
namespace {

TEST(ClaimCode, GeneratedCodesAndTokens) {
  const auto counting = [](size_t count) {
    std::string bytes;
    // Wraps modulo 256 to 250, 25, 56, 87 and so on, which are the fa 19 38 57 that open the
    // expected token. The low five bits fall by one per byte, as the code's letters step down from
    // T.
    for (size_t i = 0; i < count; ++i) bytes += static_cast<char>(i * 31 + 250);
    return bytes;
  };
  EXPECT_EQ(generate_claim_code(counting), "TSRQPN");
  EXPECT_EQ(generate_poll_token(counting), "fa1938577695b4d3f211304f6e8daccb");
  for (int i = 0; i < 50; ++i) {
    const auto code = generate_claim_code();
    ASSERT_EQ(code.size(), 6u);
    const auto shown = format_claim_code(code);
    EXPECT_EQ(shown.size(), 7u);
    EXPECT_EQ(shown[3], '-');
    EXPECT_EQ(normalize_claim_code(shown), code);
    EXPECT_EQ(normalize_claim_code(ascii_lower(shown)), code);
    const auto token = generate_poll_token();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), token.npos);
  }
}

TEST(ClaimCode, TypedCodes) {
  // Dashes and blanks, Unicode ones included, drop out and case is folded. O, I, L and U are
  // refused, not read as digits. "ABCDÉ" is six bytes long but still no code.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"ABC-DEF", "ABCDEF"},      {" a b\tc-d--e f\n", "ABCDEF"}, {"ABC\u00A0DEF", "ABCDEF"},
      {"ABC\u3000DEF", "ABCDEF"}, {"ABO-DEF", std::nullopt},      {"abi-def", std::nullopt},
      {"ABL123", std::nullopt},   {"ABU123", std::nullopt},       {"ABCDE", std::nullopt},
      {"ABCDEFG", std::nullopt},  {"ABCDÉ", std::nullopt},        {"", std::nullopt},
  };
  for (const auto& [typed, code] : cases) EXPECT_EQ(normalize_claim_code(typed), code) << typed;

  EXPECT_EQ(format_claim_code("ABCDEF"), "ABC-DEF");
  EXPECT_EQ(format_claim_code("ABC-DEF"), "ABC-DEF");
  EXPECT_EQ(format_claim_code("ABCD"), "ABCD");
  // Lengths are in bytes: 1 + 2 + 3 = 6, so the dash goes after byte 3, between two characters.
  EXPECT_EQ(format_claim_code("aé€"), "aé-€");
  EXPECT_EQ(format_claim_code("abécd"), "abécd");  // the cut would fall inside "é"
}

TEST(ClaimCode, IssuerUrls) {
  // Only slashes at the very end are removed, so a space after them keeps them; letter case is
  // left alone.
  const std::pair<std::string, std::string> cases[] = {
      {"https://id.example/realms/r///", "https://id.example/realms/r"},
      {"https://id.example/realms/r/ ", "https://id.example/realms/r/ "},
      {"HTTPS://Id.Example/R", "HTTPS://Id.Example/R"},
      {"///", ""},
  };
  for (const auto& [url, normal] : cases) EXPECT_EQ(normalize_issuer_url(url), normal);
}

}  // namespace
}  // namespace corvel::store
