// Sizes as an operator types them.
#pragma once

#include <cstdint>
#include <string_view>

#include "corvel-base/result.hpp"

namespace corvel::cli {

/// "4096", "20G", "1.5 TiB". Every unit is a power of 1024, and part of a byte is dropped.
Result<uint64_t> parse_bytes(std::string_view text);

}  // namespace corvel::cli
