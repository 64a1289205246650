#include "corvel-crypto/file_digest.hpp"

#include <fcntl.h>

#include "corvel-crypto/digest.hpp"

namespace corvel::crypto {

Result<std::string> sha256_file(const Path& path) {
  const auto file = TRY(open_file(path, O_RDONLY).context("open {}", path));

  Hasher hasher(Algorithm::Sha256);
  std::string buffer(1 << 20, '\0');
  while (const size_t size =
             TRY(read_some(file.get(), buffer.data(), buffer.size()).context("read {}", path))) {
    hasher.update({buffer.data(), size});
  }
  return hasher.finish_hex();
}

}  // namespace corvel::crypto
