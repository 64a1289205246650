/*
 * Reads UTF-8 one character at a time and, on top of that, checks, counts, measures, re-cases and
 * cleans text. The private `decode` takes one sequence off the front of a view and tells whether
 * it was well formed: the two checks stop at a failure, while `pop_char` turns it into U+FFFD for
 * the other functions. A call on non-empty text removes at least one byte, so the loops that run
 * until a view is empty do end. Character properties come from the tables of utf8proc.
 */
#include "corvel-base/unicode.hpp"

#include <algorithm>
#include <optional>

#include <utf8proc.h>

#include "corvel-base/format.hpp"

namespace corvel {
namespace {

/// Removes one character, or else the longest start of a sequence that could have been one.
std::optional<char32_t> decode(std::string_view& text) {
  // The text must not be empty. The lead is removed whatever it is, so a malformed byte cannot
  // hold up a caller's loop.
  const auto lead = static_cast<unsigned char>(text.front());
  text.remove_prefix(1);
  if (lead < 0x80) return lead;
  // 80 to BF only continue a sequence, C0 and C1 could only start overlong forms, and F5 and up
  // would pass U+10FFFF.
  if (lead < 0xC2 || lead > 0xF4) return std::nullopt;

  // The range of the second byte rules out overlong forms, surrogates and values past U+10FFFF.
  unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  const int following = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;

  // The mask keeps the payload of the lead: 5, 4 or 3 bits for 1, 2 or 3 following bytes. C3 A9
  // gives 3, then 3 << 6 | 0x29, which is U+00E9.
  char32_t c = lead & (0x3F >> following);
  for (int i = 0; i < following; ++i) {
    // The end of the text reads as 0, below either range, so a cut sequence fails. A byte that
    // does not fit stays in the text as the next lead: E2 82 41 loses two bytes and keeps its "A".
    const unsigned byte = text.empty() ? 0 : static_cast<unsigned char>(text.front());
    if (byte < low || byte > high) return std::nullopt;
    text.remove_prefix(1);
    c = c << 6 | (byte & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return c;
}

utf8proc_category_t category_of(char32_t c) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(c));
}

// False for marks too, since they would be drawn into the character before them, and for spaces
// other than U+0020, which look just like it.
bool prints_on_its_own(char32_t c) {
  switch (category_of(c)) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return false;
    case UTF8PROC_CATEGORY_ZS:
      return c == ' ';
    default:
      return true;
  }
}

const utf8proc_property_t& properties_of(char32_t c) {
  return *utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
}

bool is_pictograph(char32_t c) {
  return properties_of(c).boundclass == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC;
}

/// What a terminal draws as one, and the cells that it takes.
struct Glyph {
  // `first` decides whether the emoji and ligature rules apply, and `last` what `c` directly
  // follows. The zeros match none of these rules, so an empty glyph can start a measurement.
  char32_t first = 0;
  char32_t last = 0;
  size_t width = 0;

  /// The width of this glyph with `c` drawn into it, or nothing if `c` begins the next one.
  std::optional<size_t> width_with(char32_t c) const {
    constexpr char32_t JOINER = 0x200D, AS_TEXT = 0xFE0E, AS_EMOJI = 0xFE0F, LAM = 0x644;
    constexpr std::u32string_view KEYCAPS = U"#*0123456789";
    constexpr std::u32string_view ALEFS = U"\u0622\u0623\u0625\u0627";
    const bool is_skin_tone = c >= 0x1F3FB && c <= 0x1F3FF;

    if (c == '\n' && last == '\r') return width;
    // Lam and the alef after it are drawn as one ligature. Once an alef is in, a second one begins
    // its own glyph.
    if (first == LAM && !ALEFS.contains(last) && ALEFS.contains(c)) return width;
    // "1", U+FE0F, U+20E3 grows from one cell to two here, and the enclosing mark then leaves the
    // width as it is.
    if (c == AS_EMOJI && KEYCAPS.contains(last)) return 2;
    if (is_pictograph(first)) {
      if (c == AS_EMOJI || is_skin_tone) return 2;
      if (c == AS_TEXT && first <= 0xFFFF) return 1;
      // A joiner merges two pictographs into one picture of two cells; without it the second would
      // begin a new glyph.
      if (last == JOINER && is_pictograph(c)) return 2;
    }
    if (display_width(c) == 0) return width;
    return std::nullopt;
  }
};

/// The full case folding of `c` where that has several characters, as "ss" has for "ß".
std::string long_folding(char32_t c) {
  utf8proc_int32_t folded[4];
  int no_grapheme_state = 0;
  const auto count =
      utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), folded, std::size(folded),
                              UTF8PROC_CASEFOLD, &no_grapheme_state);
  // A single character or an error code (negative) gives the empty string, which tells `to_upper`
  // to keep `c` itself.
  return count > 1 ? from_chars(std::u32string(folded, folded + count)) : "";
}

std::string mapped(std::string_view text, utf8proc_int32_t (*map)(utf8proc_int32_t)) {
  std::string result;
  result.reserve(text.size());
  while (!text.empty()) append_utf8(result, map(static_cast<utf8proc_int32_t>(pop_char(text))));
  return result;
}

}  // namespace

char32_t pop_char(std::string_view& text) {
  return decode(text).value_or(REPLACEMENT_CHARACTER);
}

void append_utf8(std::string& text, char32_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
    return;
  }
  // Four bytes hold the longest UTF-8 form. The encoder returns how many it wrote, and 0 for a
  // value past U+10FFFF, which then adds nothing.
  utf8proc_uint8_t bytes[4];
  const auto size = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), bytes);
  text.append(bytes, bytes + size);
}

bool is_ascii(std::string_view bytes) {
  // The bitwise or of the bytes reaches 0x80 just when one of them has its top bit set. Empty
  // input counts as ASCII.
  unsigned char seen = 0;
  for (unsigned char byte : bytes) seen |= byte;
  return seen < 0x80;
}

bool is_valid_utf8(std::string_view bytes) {
  if (is_ascii(bytes)) return true;
  while (!bytes.empty()) {
    if (!decode(bytes)) return false;
  }
  return true;
}

Result<> check_utf8(std::string_view bytes) {
  for (auto rest = bytes; !rest.empty();) {
    const size_t start = bytes.size() - rest.size();
    if (decode(rest)) continue;

    const auto lead = static_cast<unsigned char>(bytes[start]);
    // Only a sequence that ran into the end may be completed by more input: "a" E2 82 is
    // incomplete from index 1. A last byte that cannot lead, such as FF, is invalid instead.
    if (rest.empty() && lead >= 0xC2 && lead <= 0xF4) {
      return fail("incomplete utf-8 byte sequence from index {}", start);
    }
    return fail("invalid utf-8 sequence of {} bytes from index {}",
                bytes.size() - rest.size() - start, start);
  }
  return {};
}

std::string from_utf8_lossy(std::string_view bytes) {
  return is_valid_utf8(bytes) ? std::string(bytes) : from_chars(to_chars(bytes));
}

std::u32string to_chars(std::string_view text) {
  std::u32string chars;
  while (!text.empty()) chars += pop_char(text);
  return chars;
}

std::string from_chars(std::u32string_view chars) {
  std::string text;
  for (char32_t c : chars) append_utf8(text, c);
  return text;
}

size_t char_count(std::string_view text) {
  size_t count = 0;
  for (; !text.empty(); ++count) pop_char(text);
  return count;
}

std::string_view first_chars(std::string_view text, size_t count) {
  auto rest = text;
  for (; count > 0 && !rest.empty(); --count) pop_char(rest);
  // The result is a view into the caller's buffer, cut between sequences and never within one.
  return text.substr(0, text.size() - rest.size());
}

bool is_whitespace(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  const auto category = category_of(c);
  // U+0085 is named because its category is control. The three separator categories (space, line,
  // paragraph) are neighbours in the enum, hence the range.
  return c == 0x85 || (category >= UTF8PROC_CATEGORY_ZS && category <= UTF8PROC_CATEGORY_ZP);
}

size_t display_width(char32_t c) {
  constexpr char32_t SOFT_HYPHEN = 0xAD, IDEOGRAPHIC_SPACE = 0x3000;
  // Control characters count one cell here, which lets the overload for texts use the byte count
  // for ASCII.
  if (c <= 0xA0 || is_whitespace(c)) return c == IDEOGRAPHIC_SPACE ? 2 : 1;
  if (c == SOFT_HYPHEN) return 0;

  const auto& properties = properties_of(c);
  switch (properties.boundclass) {
    // The vowel and the last consonant of a Hangul syllable lie within its first letter's cells.
    case UTF8PROC_BOUNDCLASS_V:
    case UTF8PROC_BOUNDCLASS_T:
      return 0;
    case UTF8PROC_BOUNDCLASS_SPACINGMARK:
      return 1;
    default:
      return properties.charwidth;
  }
}

size_t display_width(std::string_view text) {
  // A "\r" takes the slow path because "\r\n" is one glyph: "a\r\nb" measures 3, not its 4 bytes.
  if (is_ascii(text) && !text.contains('\r')) return text.size();

  size_t before = 0;
  Glyph glyph;
  while (!text.empty()) {
    const char32_t c = pop_char(text);
    // A glyph's width may still change while characters join it, so it goes into `before` only
    // when the next glyph begins, and the last one is added after the loop.
    if (const auto width = glyph.width_with(c)) {
      glyph = {glyph.first, c, *width};
    } else {
      before += glyph.width;
      glyph = {c, c, display_width(c)};
    }
  }
  return before + glyph.width;
}

std::string to_lower(std::string_view text) {
  return mapped(text, utf8proc_tolower);
}

std::string to_upper(std::string_view text) {
  // The library maps one character to one. Those whose capital form is longer also fold to several.
  std::string spelled_out;
  for (char32_t c : to_chars(text)) {
    // Capitals are left alone, as some of them fold to several characters too: "ẞ" would otherwise
    // turn into "SS".
    const auto folding = category_of(c) == UTF8PROC_CATEGORY_LU ? "" : long_folding(c);
    spelled_out += folding.empty() ? from_chars({&c, 1}) : folding;
  }
  return mapped(spelled_out, utf8proc_toupper);
}

std::string quote(std::string_view text) {
  // The length is explicit because the text ends in a NUL, at which a plain literal would stop.
  // `LETTERS` has the same order: a tab is found at 4, where the "t" is.
  constexpr std::u32string_view ESCAPED{U"\"\\\n\r\t\0", 6};
  constexpr std::string_view LETTERS = "\"\\nrt0";

  std::string quoted = "\"";
  while (!text.empty()) {
    const char32_t c = pop_char(text);
    if (const auto index = ESCAPED.find(c); index != ESCAPED.npos) {
      quoted += {'\\', LETTERS[index]};
    } else if (prints_on_its_own(c)) {
      append_utf8(quoted, c);
    } else {
      quoted += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
    }
  }
  return quoted + '"';
}

std::string scrub(std::string_view text) {
  // Printable ASCII is copied as it is. Bytes from 0x80 up fail this test whether `char` is signed
  // or not, and so get decoded.
  if (std::ranges::all_of(text, [](char c) { return c >= ' ' && c <= '~'; }))
    return std::string(text);

  std::string safe;
  while (!text.empty()) {
    const char32_t c = pop_char(text);
    append_utf8(safe, is_control(c) || is_bidi_control(c) ? U'?' : c);
  }
  return safe;
}

}  // namespace corvel
