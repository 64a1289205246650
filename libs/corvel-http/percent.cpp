/*
 * Converts text to and from percent-encoding and the form encoding built on it. Both encoders
 * share `escape_where` and differ only in which bytes they escape: one names the bytes to escape,
 * the other those to keep. The form functions add the exchange of space and plus, whose order
 * relative to the escaping matters in both directions.
 */
#include "corvel-http/percent.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"

namespace corvel::http {
namespace {

std::string escape_where(std::string_view text, auto needs_escape) {
  constexpr std::string_view DIGITS = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (char c : text) {
    // A plain char may be negative, and shifting it would give a wrong index. Byte 0xE9 becomes
    // "%E9".
    const auto byte = static_cast<unsigned char>(c);
    if (needs_escape(c))
      encoded += {'%', DIGITS[byte >> 4], DIGITS[byte & 15]};
    else
      encoded += c;
  }
  return encoded;
}

std::string form_decode(std::string_view text) {
  std::string spaced(text);
  // Done before decoding, so that an escaped plus stays one: "a+b%2Bc" gives "a b+c".
  std::ranges::replace(spaced, '+', ' ');
  return percent_decode(spaced);
}

}  // namespace

std::string percent_encode(std::string_view text, std::string_view also) {
  // Bytes from 0x80 up are escaped whether char is signed (below the space) or unsigned (above the
  // tilde). A percent sign is left alone unless `also` lists it.
  return escape_where(text, [&](char c) { return c < ' ' || c > '~' || also.contains(c); });
}

std::string percent_encode_except(std::string_view text, std::string_view kept) {
  return escape_where(text, [&](char c) { return !is_alnum(c) && !kept.contains(c); });
}

std::string encode_path_segment(std::string_view text) {
  // The backslash is there because URL parsers read it as a slash.
  return percent_encode(text, " \"#%/<>?`{}\\");
}

std::string percent_decode(std::string_view text) {
  std::string decoded;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // An escape needs two more characters after the percent sign. A cut-off "%4" is copied as it
    // stands, and so is one whose digits are not hexadecimal.
    const bool may_be_escape = text[at] == '%' && text.size() - at > 2;
    if (const auto byte = may_be_escape ? from_hex(text.substr(at + 1, 2)) : std::nullopt) {
      decoded += *byte;
      // Skips the digits, so output is not decoded again: "%2541" gives "%41".
      at += 2;
    } else {
      decoded += text[at];
    }
  }
  return decoded;
}

std::string form_encode(std::string_view text) {
  // The space is kept here only to become a plus below; a plus in the text is already "%2B" by
  // then.
  auto encoded = percent_encode_except(text, "*-._ ");
  std::ranges::replace(encoded, ' ', '+');
  return encoded;
}

std::string form_serialize(const FormPairs& pairs) {
  std::string text;
  for (const auto& [name, value] : pairs) {
    // Every pair adds at least "=", so the text is empty only before the first pair.
    if (!text.empty()) text += '&';
    text += form_encode(name) + '=' + form_encode(value);
  }
  return text;
}

FormPairs form_parse(std::string_view text) {
  FormPairs pairs;
  // Split before decoding, so that an escaped "&" or "=" stays part of its name or value. Empty
  // pieces are skipped, and "a" without "=" gets an empty value.
  for (std::string_view piece : split(text, "&")) {
    if (piece.empty()) continue;
    const auto [name, value] = split_once(piece, "=").value_or(Halves(piece, ""));
    pairs.emplace_back(form_decode(name), form_decode(value));
  }
  return pairs;
}

}  // namespace corvel::http
