/*
 * Checks the text, Unicode and number helpers, mostly with tables that pair an input with its
 * exact output. Number parses pass through one helper that turns a value or an error into text,
 * which lets good and bad input share a table.
 */
#include "corvel-base/text.hpp"

#include <gmock/gmock.h>

#include "corvel-base/number.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel {
namespace {

using testing::ElementsAre;

// Gives the printed value on success and the error message otherwise, so the wording of a message
// is checked as strictly as a value.
template <class T>
std::string outcome(const Result<T>& result) {
  return result ? fmt::format("{}", *result) : result.error().message();
}

TEST(Text, TrimsAndSplitsOnUnicodeWhiteSpace) {
  EXPECT_EQ(trim("\u00a0\t é \u3000\n"), "é");
  EXPECT_THAT(split_whitespace(" a\u2003b  c "), ElementsAre("a", "b", "c"));
  EXPECT_THAT(split(",a,,", ","), ElementsAre("", "a", "", ""));
  EXPECT_THAT(lines("a\r\n\nb\n"), ElementsAre("a", "", "b"));
}

TEST(Unicode, ReplacesEachMalformedSequenceOnce) {
  // A sequence that begins well and is cut short becomes one replacement, while bytes that cannot
  // form such a beginning are replaced singly: E2 82 gives one mark, ED A0 80 gives three.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a\xE2\x82z", "a\uFFFDz"},                        // cut short
      {"\xC0\xAF", "\uFFFD\uFFFD"},                      // overlong
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // past the last character
  };
  for (auto [bytes, text] : cases) {
    EXPECT_FALSE(is_valid_utf8(bytes));
    EXPECT_EQ(from_utf8_lossy(bytes), text);
  }
  EXPECT_TRUE(is_valid_utf8("é€\U0010FFFF"));
}

TEST(Unicode, MeasuresGlyphsInTerminalCells) {
  // Widths are sums over glyphs, not code points: the first row is 2 + 2 + 1, the combining accent
  // adding nothing.
  const std::pair<std::string_view, size_t> cases[] = {
      {"日本e\u0301", 5},
      {"a\tb\r\n\r", 5},
      {"\u00a0\u00ad\u200b±Ω\u3000", 5},
      {"\u0915\u093e", 2},              // a mark that takes a cell of its own
      {"\u1112\u1161\u11ab", 2},        // one Hangul syllable, spelled out
      {"\u0644\u064e\u0627\u0627", 2},  // a ligature and a letter
      {"😀\u2764", 3},
      {"\u2764\ufe0f", 2},          // shown as an emoji
      {"\u231a\ufe0e", 1},          // shown as text
      {"1\ufe0f\u20e3", 2},         // a keycap
      {"👍\U0001F3FD", 2},          // a skin tone
      {"👩\u200d👩\u200d👧👩", 4},  // a family and a woman
      {"\U0001F1EF\U0001F1F5", 2},  // a flag
  };
  for (auto [text, width] : cases) EXPECT_EQ(display_width(text), width) << quote(text);
}

TEST(Unicode, CapitalsMayBeLonger) {
  EXPECT_EQ(to_upper("maß.ﬁé_ᾳ.İẞ"), "MASS.FIÉ_ΑΙ.İẞ");
}

TEST(Unicode, QuotesWhatWouldNotPrint) {
  EXPECT_EQ(quote("a\"\\\n\x1b'é\u202e"), R"("a\"\\\n\u{1b}'é\u{202e}")");
}

TEST(Unicode, ScrubsWhatWouldSteerTheTerminal) {
  EXPECT_EQ(scrub("a\x1b[2Jb\u0085c\u202ad\u202ee\u2066f\u2069g"), "a?[2Jb?c?d?e?f?g");
  // These are neighbours of the replaced ranges and must come through untouched.
  EXPECT_EQ(scrub("\u2029\u202f\u2065\u206a é"), "\u2029\u202f\u2065\u206a é");
}

TEST(Number, IntegersAreStrictDecimals) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"010", "10"},
      {"+255", "255"},
      {"256", "number too large to fit in target type"},
      {"-1", "invalid digit found in string"},
      {" 1", "invalid digit found in string"},
      {"+", "invalid digit found in string"},
      {"", "cannot parse integer from empty string"},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(outcome(parse_int<uint8_t>(text)), expected);

  // The lowest int64_t has no positive counterpart, so it cannot be read as a positive int64_t and
  // then negated.
  EXPECT_EQ(outcome(parse_int<int64_t>("-9223372036854775808")), "-9223372036854775808");
  EXPECT_EQ(outcome(parse_int<int8_t>("-129")), "number too small to fit in target type");
  // The value is 2^128, one more than uint128 can hold.
  EXPECT_FALSE(parse_int<uint128>("340282366920938463463374607431768211456"));
}

TEST(Number, FloatsReadAndPrintPlainly) {
  // A double cannot hold 1e23 exactly; the expected digits are the short form that reads back to
  // the same value, not its exact expansion.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"+.5", "0.5"},    {"-12.250", "-12.25"}, {"1e23", "100000000000000000000000"},
      {"1e-3", "0.001"}, {"1e999", "inf"},      {"1e-999", "0"},
      {"nan", "NaN"},
  };
  for (auto [text, plain] : cases) EXPECT_EQ(plain_decimal(parse_double(text).value()), plain);
  for (auto text : {"", "+", "+-1", "1 ", "0x10", "1e", "nan(1)"})
    EXPECT_FALSE(parse_double(text)) << text;
}

}  // namespace
}  // namespace corvel
