/*
 * Makes claim codes and poll tokens, brings typed codes and issuer URLs to one form, and splits a
 * code for display. Random bytes come from a function that the caller may replace.
 */
#include "corveld-store/base/claim_code.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel::store {

namespace {

constexpr std::string_view ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr size_t CODE_LENGTH = 6, TOKEN_BYTES = 16;

}  // namespace

std::string generate_claim_code(const RandomBytes& random) {
  // 256 is a multiple of 32, so the low five bits of a byte are uniform.
  std::string code;
  // The unsigned type keeps the index from going negative: byte 255 gives 31, the letter Z.
  for (unsigned char byte : random(CODE_LENGTH)) code += ALPHABET[byte % ALPHABET.size()];
  return code;
}

std::string format_claim_code(std::string_view code) {
  // Sizes are in bytes, so the UTF-8 test prevents a cut inside a character.
  if (code.size() != CODE_LENGTH || !is_valid_utf8(code.substr(0, 3))) return std::string(code);
  return fmt::format("{}-{}", code.substr(0, 3), code.substr(3));
}

std::optional<std::string> normalize_claim_code(std::string_view typed) {
  std::string code;
  while (!typed.empty()) {
    const char32_t c = pop_char(typed);
    if (!is_whitespace(c) && c != '-') append_utf8(code, c);
  }
  if (code.size() != CODE_LENGTH) return std::nullopt;
  code = ascii_upper(code);
  if (code.find_first_not_of(ALPHABET) != code.npos) return std::nullopt;
  return code;
}

std::string generate_poll_token(const RandomBytes& random) {
  return to_hex(random(TOKEN_BYTES));
}

std::string normalize_issuer_url(std::string_view url) {
  return std::string(trim_end(url, '/'));
}

}  // namespace corvel::store
