/*
 * Converts bytes to and from base64 and wraps them as PEM. Both base64 forms share one unpadded
 * encoder and decoder, steered by an `Alphabet`; the standard form adds and checks padding around
 * them. PEM decoding gathers the lines between markers and hands them to the standard decoder, so
 * its strictness holds there too.
 */
#include "corvel-crypto/encoding.hpp"

#include <array>
#include <cstdint>
#include <optional>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel::crypto {
namespace {

// Maps both ways: `symbols` from value to symbol, `values` from byte to value, with -1 for bytes
// outside the alphabet.
struct Alphabet {
  std::string_view symbols;
  std::array<std::int8_t, 256> values{};

  constexpr explicit Alphabet(std::string_view all) : symbols(all) {
    values.fill(-1);
    for (std::size_t i = 0; i < all.size(); ++i)
      values[static_cast<unsigned char>(all[i])] = static_cast<std::int8_t>(i);
  }
};

constexpr Alphabet STANDARD("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
constexpr Alphabet URL_SAFE("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");

constexpr std::size_t PEM_LINE_LENGTH = 64;

std::string encode_unpadded(std::string_view bytes, const Alphabet& alphabet) {
  std::string text;
  text.reserve(bytes.size() / 3 * 4 + 4);

  unsigned pending = 0;
  int bits = 0;
  for (unsigned char byte : bytes) {
    pending = pending << 8 | byte;
    // Takes six bits at a time from the top of the unread ones. Bits already written stay in
    // `pending`, and the mask removes them.
    for (bits += 8; bits >= 6; bits -= 6) text += alphabet.symbols[pending >> (bits - 6) & 63];
  }
  // Leftover bits are filled up with zeros on the right. For "f" (102) the loop writes 25, "Z",
  // and keeps two bits; 102 << 4 & 63 is 32, "g".
  if (bits > 0) text += alphabet.symbols[pending << (6 - bits) & 63];
  return text;
}

Error invalid_symbol(std::string_view text, std::size_t at) {
  return fail("Invalid symbol {}, offset {}.", static_cast<unsigned char>(text[at]), at);
}

Result<std::string> decode_unpadded(std::string_view text, const Alphabet& alphabet) {
  // Rounding down gives the exact size of valid input: two symbols make one byte, three make two.
  std::string bytes(text.size() * 3 / 4, '\0');
  char* out = bytes.data();
  const auto value = [&](std::size_t at) {
    return alphabet.values[static_cast<unsigned char>(text[at])];
  };

  // Four symbols at a time make three bytes. A symbol outside the alphabet is -1, which makes
  // the four of them negative when they are or-ed.
  std::size_t at = 0;
  for (; text.size() - at >= 4; at += 4) {
    const int first = value(at), second = value(at + 1), third = value(at + 2),
              fourth = value(at + 3);
    if ((first | second | third | fourth) < 0) {
      while (value(at) >= 0) ++at;
      // One of the four is negative, so the search above stops within this group, at the first bad
      // symbol.
      return invalid_symbol(text, at);
    }
    const auto group = static_cast<unsigned>(first << 18 | second << 12 | third << 6 | fourth);
    *out++ = static_cast<char>(group >> 16);
    *out++ = static_cast<char>(group >> 8);
    *out++ = static_cast<char>(group);
  }

  // At most three symbols remain. Two leave four unused bits, three leave two.
  unsigned pending = 0;
  int bits = 0;
  for (; at < text.size(); ++at) {
    const int symbol = value(at);
    if (symbol < 0) return invalid_symbol(text, at);

    pending = pending << 6 | static_cast<unsigned>(symbol);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *out++ = static_cast<char>(pending >> bits);
    }
  }

  // Six bits left over mean a lone last symbol, too little for a byte.
  if (bits == 6) return fail("Invalid input length: {}", text.size());
  // The unused bits must be zero, or several texts would decode alike. "Zg" ends in 32, whose low
  // four bits are clear; "Zh" ends in 33 and is refused.
  if (pending & ((1U << bits) - 1))
    return fail("Invalid last symbol {}, offset {}.", static_cast<unsigned char>(text.back()),
                text.size() - 1);
  return bytes;
}

/// The label of a line such as "-----BEGIN CERTIFICATE-----".
std::optional<std::string_view> boundary_label(std::string_view line, std::string_view opening) {
  const auto rest = strip_prefix(line, opening);
  return rest ? strip_suffix(*rest, "-----") : std::nullopt;
}

Result<PemSection> decode_section(std::string_view label, std::string_view base64) {
  auto der = base64_decode(base64);
  if (!der) return fail("the {} section is not base64", quote(label));
  return PemSection{std::string(label), *std::move(der)};
}

Result<PemSection> unfinished_section(std::string_view label) {
  return fail("the {} section has no end marker", quote(label));
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  auto text = encode_unpadded(bytes, STANDARD);
  // The outer remainder keeps a text that is already a multiple of four from gaining four signs.
  text.append((4 - text.size() % 4) % 4, '=');
  return text;
}

Result<std::string> base64_decode(std::string_view text) {
  // At most two signs are removed; a third stays in the text and fails as an invalid symbol.
  const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  auto bytes = decode_unpadded(text.substr(0, text.size() - padding), STANDARD);
  // Catches missing or surplus padding: "Zg=" decodes without its sign, but its length is 3.
  if (bytes && text.size() % 4 != 0) return fail("Invalid padding");
  return bytes;
}

std::string base64url_encode(std::string_view bytes) {
  return encode_unpadded(bytes, URL_SAFE);
}

Result<std::string> base64url_decode(std::string_view text) {
  return decode_unpadded(text, URL_SAFE);
}

std::vector<Result<PemSection>> pem_decode(std::string_view text) {
  std::vector<Result<PemSection>> sections;
  // The label of the section being read, a view into `text`; empty between sections.
  std::optional<std::string_view> open;
  std::string base64;

  for (std::string_view line : lines(text)) {
    line = trim(line);
    if (auto label = boundary_label(line, "-----BEGIN ")) {
      // A new opening marker ends an unfinished section with an error, and its gathered lines are
      // dropped below.
      if (open) sections.push_back(unfinished_section(*open));
      open = label;
      base64.clear();
    } else if (open && boundary_label(line, "-----END ") == open) {
      // The condition tests `open` first because outside a section an ordinary line has no label
      // either, and two empty optionals compare equal.
      sections.push_back(decode_section(*open, base64));
      open.reset();
    } else if (open) {
      // An end marker with another label lands here too, and its hyphens then make the section
      // fail as base64.
      base64 += line;
    }
  }

  if (open) sections.push_back(unfinished_section(*open));
  return sections;
}

std::string pem_encode(std::string_view label, std::string_view der) {
  const auto base64 = base64_encode(der);
  auto text = fmt::format("-----BEGIN {}-----\n", label);
  // 100 bytes give 136 symbols, in lines of 64, 64 and 8. Empty input gives no lines between the
  // markers.
  for (std::size_t at = 0; at < base64.size(); at += PEM_LINE_LENGTH)
    text += base64.substr(at, PEM_LINE_LENGTH) + '\n';
  return text + fmt::format("-----END {}-----\n", label);
}

}  // namespace corvel::crypto
