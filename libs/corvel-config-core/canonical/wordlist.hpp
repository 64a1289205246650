// The words of fingerprints, in byte order. wordlist.cmake says where they come from.
#pragma once

#include <cstddef>

namespace corvel::config {

inline constexpr size_t WORD_COUNT = 1296;

/// Each has three to five characters.
extern const char WORDS[WORD_COUNT][6];

}  // namespace corvel::config
