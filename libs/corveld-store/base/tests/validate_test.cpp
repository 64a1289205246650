/*
 * Checks the field validators and the Unicode sets behind them. Names go through a fixed sequence
 * of steps in which the first failure is reported, and display text has looser rules that allow
 * line breaks and joiners. The sets of invisible and whitespace characters are compared over the
 * full code point range, the latter with the answer of a perl process, so perl must be installed.
 * MAC addresses are either required in canonical form or, for gateways, brought into it.
 */
#include "corveld-store/base/validate.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "corvel-base/process.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {
namespace {

std::string refusal(const auto& outcome) {
  return outcome ? "" : outcome.error().message();
}

std::string utf8(std::u32string_view chars) {
  return from_chars(chars);
}

TEST(Validate, TheFirstFailingStepDecides) {
  const auto name_of = [](std::string_view v) { return refusal(name("vpc", v)); };
  // Length is counted in bytes: 32 times "é" is 64 bytes and too long. Edge whitespace is reported
  // before control bytes, as "\tweb" shows, and a reserved character before a control byte. U+0085
  // inside a name passes, since its UTF-8 bytes are not ASCII control bytes.
  const std::pair<std::string, std::string> cases[] = {
      {repeat("a", 63), ""},
      {repeat("a", 64), "vpc exceeds 63 bytes (64 given)"},
      {repeat("é", 32), "vpc exceeds 63 bytes (64 given)"},
      {"", "vpc is empty"},
      {" web", "vpc has leading or trailing whitespace"},
      {"web\u00A0", "vpc has leading or trailing whitespace"},
      {"\tweb", "vpc has leading or trailing whitespace"},
      {"a/b", "vpc contains '/' which is reserved for key separators"},
      {"a\\b", R"(vpc contains '\\' which is reserved for key separators)"},
      {"a/b\a", "vpc contains '/' which is reserved for key separators"},
      {"a\nb", "vpc contains control byte 0x0a"},
      {"a\u0085b", ""},
      {"\u00A0", "vpc has leading or trailing whitespace"},
  };
  for (const auto& [value, message] : cases) EXPECT_EQ(name_of(value), message) << value;

  // A slash is reserved in names but allowed in usernames and fingerprints; a backslash is refused
  // in usernames too.
  EXPECT_EQ(refusal(username("vpc", "a/b")), "");
  EXPECT_EQ(refusal(fingerprint("vpc", "a/b")), "");
  EXPECT_EQ(refusal(username("vpc", "a\\b")), refusal(name("vpc", "a\\b")));
  EXPECT_EQ(refusal(fingerprint("f", repeat("a", 513))), "f exceeds 512 bytes (513 given)");
  EXPECT_EQ(refusal(username("username", repeat("a", 256))),
            "username exceeds 255 bytes (256 given)");
  EXPECT_TRUE(name("vpc", "").error().find<InvalidInput>());
}

TEST(Validate, DisplayTextAndTheStrip) {
  const auto shown = [](std::string_view v) { return refusal(display_text("d", v)); };
  const std::string invisible = "d contains the invisible character ";
  // A carriage return is accepted only directly before a line feed, so in "a\r\r\nb" the first one
  // fails. The zero width joiner U+200D passes, unlike U+200B.
  const std::pair<std::string, std::string> cases[] = {
      {"a\r\nb\r\n", ""},
      {"a\rb", invisible + "U+000D; remove it"},
      {"a\r\r\nb", invisible + "U+000D; remove it"},
      {"a\tb\nc", ""},
      {"a\u200Db", ""},
      {"a\u200Bb", invisible + "U+200B; remove it"},
      {utf8(U"a\U000E0041"), invisible + "U+E0041; remove it"},
      {"a\u0085", invisible + "U+0085; remove it"},
      {"", ""},
  };
  for (const auto& [value, message] : cases) EXPECT_EQ(shown(value), message);

  // Stripping turns CRLF into LF and keeps tabs. The joiner stays because emoji sequences fall
  // apart without it. U+2065 also stays: it lies in the gap between two invisible ranges.
  const std::pair<std::string, std::string> strips[] = {
      {"a\r\nb", "a\nb"},
      {"\tx", "\tx"},
      {"\uFEFFtext", "text"},
      {"\u200B\u200B", ""},
      {"\U0001F469\u200D\U0001F4BB", "\U0001F469\u200D\U0001F4BB"},
      {utf8(U"a\U000E0041b"), "ab"},
      {"a\x7F\u009Fb\u2065", "ab\u2065"},
      {"", ""},
  };
  for (const auto& [text, kept] : strips) EXPECT_EQ(strip_hidden_controls(text), kept);
}

// The invisible set as the tables give it, and White_Space as perl knows it, for every code point.
TEST(Validate, TheSetsAgreeWithTheirSources) {
  // With the ranges below, 20 single code points and 174 from ranges make 194. No code point may
  // be listed twice, or the size comparison at the end would fail.
  const char32_t singles[] = {0x00AD, 0x034F, 0x061C, 0x06DD, 0x070F,  0x08E2, 0x115F,
                              0x1160, 0x17B4, 0x17B5, 0x200B, 0x200E,  0x200F, 0x2028,
                              0x2029, 0x3164, 0xFEFF, 0xFFA0, 0x110BD, 0x110CD};
  const std::pair<char32_t, char32_t> ranges[] = {
      {0x0600, 0x0605}, {0x180B, 0x180F},   {0x202A, 0x202E},   {0x2060, 0x2064},  {0x2066, 0x206F},
      {0xFFF9, 0xFFFB}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE007F}};
  std::u32string listed(std::begin(singles), std::end(singles));
  for (auto [first, last] : ranges)
    for (char32_t c = first; c <= last; ++c) listed += c;
  // binary_search needs sorted input, and the ranges were appended after the singles.
  std::ranges::sort(listed);

  // Perl prints unpadded upper-case hex, the same form as {:X} in the lookup below. Surrogates are
  // skipped on both sides because they are not characters.
  auto perl = run_process({.argv = {"perl", "-e",
                                    "for (0..0x10FFFF) { next if $_ >= 0xD800 && $_ <= 0xDFFF;"
                                    " printf qq(%X\\n), $_ if chr($_) =~ /\\p{White_Space}/ }"},
                           .timeout = 60s});
  ASSERT_TRUE(perl && perl->status.success());
  const auto white = lines(perl->out);
  EXPECT_EQ(white.size(), 25u);

  size_t invisible = 0, spaces = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const bool in_table = std::ranges::binary_search(listed, c);
    EXPECT_EQ(is_invisible(c), in_table) << std::hex << static_cast<uint32_t>(c);
    invisible += is_invisible(c);
    if (is_whitespace(c)) {
      ++spaces;
      // This proves that our whitespace is a subset of perl's; the equal counts after the loop
      // then rule out any that we lack.
      EXPECT_NE(std::ranges::find(white, fmt::format("{:X}", static_cast<uint32_t>(c))),
                white.end())
          << std::hex << static_cast<uint32_t>(c);
    }
  }
  EXPECT_EQ(invisible, listed.size());
  EXPECT_EQ(spaces, white.size());
}

TEST(Validate, MacAddresses) {
  EXPECT_EQ(refusal(mac("mac", "aa:bb:cc:dd:ee:ff")), "");
  EXPECT_EQ(refusal(mac("mac", "AA:BB:CC:DD:EE:FF")),
            R"(mac "AA:BB:CC:DD:EE:FF" is not a canonical MAC address (aa:bb:cc:dd:ee:ff))");
  EXPECT_NE(refusal(mac("mac", "aa-bb-cc-dd-ee-ff")), "");
  EXPECT_NE(refusal(mac("mac", "aa:bb:cc:dd:ee:f")), "");

  // The lowest bit of the first octet marks a group address, so 01 and ff are refused while 02 is
  // fine. Upper case and hyphens are accepted here and normalized, where mac refuses them.
  const std::pair<std::optional<std::string>, std::string> gateways[] = {
      {"AA-BB-CC-DD-EE-FF", "aa:bb:cc:dd:ee:ff"},
      {"02:00:00:00:00:01", "02:00:00:00:00:01"},
      {"01:00:5e:00:00:01", "conflict: gateway MAC 01:00:5e:00:00:01 is not a unicast address"},
      {"ff:ff:ff:ff:ff:ff", "conflict: gateway MAC ff:ff:ff:ff:ff:ff is not a unicast address"},
      {"00:00:00:00:00:00", "conflict: gateway MAC 00:00:00:00:00:00 is not a unicast address"},
      {"aa:bb", "conflict: mac \"aa:bb\" is not 12 hex digits"},
  };
  for (const auto& [value, expected] : gateways) {
    auto outcome = gateway_mac(value);
    EXPECT_EQ(outcome ? outcome->value_or("") : outcome.error().message(), expected);
    if (!outcome) EXPECT_TRUE(outcome.error().find<StoreError>());
  }
  // No gateway MAC is a valid input and stays absent, without an error.
  EXPECT_EQ(gateway_mac(std::nullopt).value(), std::nullopt);
}

}  // namespace
}  // namespace corvel::store
