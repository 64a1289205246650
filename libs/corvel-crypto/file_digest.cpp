/*
 * Feeds a file through a SHA-256 `Hasher` one buffer at a time, so memory use does not grow with
 * the file.
 */
#include "corvel-crypto/file_digest.hpp"

#include "corvel-crypto/digest.hpp"

namespace corvel::crypto {

Result<std::string> sha256_file(const Path& path) {
  return TRY(digest_file(path)).sha256;
}

Result<ContentDigest> digest_file(const Path& path) {
  const auto file = TRY(open_regular_file(path).context("open {}", path));

  Hasher hasher(Algorithm::Sha256);
  uint64_t total = 0;
  std::string buffer(1 << 20, '\0');
  // A read of zero bytes ends the loop, and an empty file yields the digest of no data.
  while (const size_t size =
             TRY(read_some(file.get(), buffer.data(), buffer.size()).context("read {}", path))) {
    hasher.update({buffer.data(), size});
    total += size;
  }
  return ContentDigest{hasher.finish_hex(), total};
}

}  // namespace corvel::crypto
