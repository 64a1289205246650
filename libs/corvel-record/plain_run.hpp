// The innermost loop of reading and writing JSON, most of which is text that needs no treatment.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace corvel::record {

/// The number of leading bytes that stand for themselves in a JSON string: all of ASCII but the
/// controls below the space, the quote and the backslash.
inline size_t plain_run(std::string_view text) {
  using Word = uint64_t;
  constexpr Word EACH_BYTE = 0x0101010101010101;

  size_t length = 0;
  for (; length + sizeof(Word) <= text.size(); length += sizeof(Word)) {
    Word word;
    std::memcpy(&word, text.data() + length, sizeof word);
    if (std::endian::native == std::endian::big) word = std::byteswap(word);

    // Each term sets the top bit of the bytes that it is after. A borrow may set others too, but
    // only behind the first.
    const Word below_space = word - EACH_BYTE * ' ';
    const Word quotes = (word ^ EACH_BYTE * '"') - EACH_BYTE;
    const Word backslashes = (word ^ EACH_BYTE * '\\') - EACH_BYTE;
    const Word special = (word | below_space | quotes | backslashes) & EACH_BYTE * 0x80;
    if (special) return length + std::countr_zero(special) / 8;
  }

  for (; length < text.size(); ++length) {
    const auto c = static_cast<unsigned char>(text[length]);
    if (c < ' ' || c >= 0x80 || c == '"' || c == '\\') break;
  }
  return length;
}

}  // namespace corvel::record
