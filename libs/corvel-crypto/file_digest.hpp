// The digest of a file of any size, read in pieces.
#pragma once

#include <cstdint>
#include <string>

#include "corvel-base/file.hpp"

namespace corvel::crypto {

/// The SHA-256 of some bytes and their number.
struct ContentDigest {
  std::string sha256;  ///< In lower-case hexadecimal.
  uint64_t size = 0;

  bool operator==(const ContentDigest&) const = default;
};

/// In lower-case hexadecimal. A failure names the file.
Result<std::string> sha256_file(const Path& path);

/// The same, with the number of bytes that were read.
Result<ContentDigest> digest_file(const Path& path);

}  // namespace corvel::crypto
