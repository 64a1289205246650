/*
 * Checks that hashing a file covers its whole content, by comparing it with the digest of the same
 * bytes in memory, and that a path which cannot be hashed gives an error naming it.
 */
#include "corvel-crypto/file_digest.hpp"

#include <gtest/gtest.h>

#include "corvel-base/random.hpp"
#include "corvel-crypto/digest.hpp"

namespace corvel::crypto {
namespace {

TEST(FileDigest, CoversEveryByteOrFails) {
  const auto directory = TempDir::create();
  const auto file = directory->path() / "artifact";
  // Nothing has been written at this path yet, so opening it fails.
  EXPECT_EQ(sha256_file(file).error().message(), fmt::format("open {}", file));
  // Refused before a read could block or go on for ever.
  for (const Path& other : {directory->path(), Path("/dev/zero")}) {
    const auto refused = sha256_file(other).error();
    EXPECT_EQ(refused.message(), fmt::format("open {}", other));
    EXPECT_EQ(refused.chain().back(), "it is not a regular file");
  }

  // An empty file, and one of 2097153 bytes, a single byte past 2 MiB.
  for (const size_t size : {0, (2 << 20) + 1}) {
    const auto bytes = random_bytes(size);
    ASSERT_TRUE(write_atomic(file, bytes));
    EXPECT_EQ(*sha256_file(file), sha256_hex(bytes));
    EXPECT_EQ(*digest_file(file), (ContentDigest{sha256_hex(bytes), size}));
  }
}

}  // namespace
}  // namespace corvel::crypto
