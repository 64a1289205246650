#include "corvel-crypto/file_digest.hpp"

#include <gtest/gtest.h>

#include "corvel-base/random.hpp"
#include "corvel-crypto/digest.hpp"

namespace corvel::crypto {
namespace {

TEST(FileDigest, CoversEveryByteOrFails) {
  const auto directory = TempDir::create();
  const auto file = directory->path() / "artifact";
  EXPECT_EQ(sha256_file(file).error().message(), fmt::format("open {}", file));
  EXPECT_EQ(sha256_file(directory->path()).error().message(),
            fmt::format("read {}", directory->path()));

  for (const size_t size : {0, (2 << 20) + 1}) {
    const auto bytes = random_bytes(size);
    ASSERT_TRUE(write_atomic(file, bytes));
    EXPECT_EQ(*sha256_file(file), sha256_hex(bytes));
    EXPECT_EQ(*digest_file(file), (ContentDigest{sha256_hex(bytes), size}));
  }
}

}  // namespace
}  // namespace corvel::crypto
