// Message digests and what is built from them: HMAC, HKDF and name-based UUIDs.
//
// Bytes go in as `std::string_view` and come out as `std::string`. Nothing here can fail on any
// input; a broken crypto library ends the process rather than yield a wrong digest.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "corvel-base/uuid.hpp"

struct evp_md_ctx_st;

namespace corvel::crypto {

enum class Algorithm { Sha1, Sha256, Sha512, Blake2b512 };

/// Hashes data that arrives in pieces.
class Hasher {
 public:
  explicit Hasher(Algorithm algorithm);

  void update(std::string_view data);

  /// The digest of everything fed so far. The hasher then starts over.
  std::string finish();
  /// As `finish`, in lower-case hexadecimal.
  std::string finish_hex();

 private:
  std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> context_;
};

std::string digest(Algorithm algorithm, std::string_view data);
std::string digest_hex(Algorithm algorithm, std::string_view data);

std::string sha256(std::string_view data);
std::string sha256_hex(std::string_view data);

std::string hmac_sha256(std::string_view key, std::string_view data);

/// RFC 5869, extract and expand. An empty salt is no salt; `length` is at most 8160.
std::string hkdf_sha256(std::string_view secret, std::string_view salt, std::string_view info,
                        std::size_t length);

/// The version 5 identifier of `name` within `name_space`.
Uuid uuid_v5(const Uuid& name_space, std::string_view name);

}  // namespace corvel::crypto
