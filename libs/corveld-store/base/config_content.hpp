// The checks of the two settings whose values are whole files: the PEM bundle of the data
// center's trust anchors and the authorized_keys file of the compute nodes' root. Each counts
// what it accepts or says, as one line with its place, why not.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "corvel-base/result.hpp"

namespace corvel::store::config_content {

/// The line itself up to 40 characters; else its first 40 and "...".
std::string excerpt(std::string_view line);

namespace trust_anchors {

struct TrustAnchorsError {
  struct Block {
    uint64_t block;
    std::string message;
  };
  struct NotCertificate {
    uint64_t block;
    std::string_view kind;  ///< "a private key", "a CRL", ...
  };
  struct MarkerMismatch {
    uint64_t begin, end, blocks;
  };
  struct NoCertificate {};

  std::variant<Block, NotCertificate, MarkerMismatch, NoCertificate> kind;

  std::string to_string() const;
  std::string message() const { return to_string(); }
};

/// One or more CERTIFICATE blocks, each a well-formed certificate, and no other block or stray
/// marker. Gives the number of certificates: 0 for a value of white space alone. A failure
/// carries a `TrustAnchorsError`.
Result<uint64_t> validate(std::string_view value);

}  // namespace trust_anchors

namespace authorized_keys {

struct AuthorizedKeysError {
  struct Line {
    uint64_t line;
    std::string excerpt, message;
  };
  struct SecondKey {
    uint64_t line;
    std::string excerpt;
    std::string_view key_type;
  };
  struct NoKeyLine {};

  std::variant<Line, SecondKey, NoKeyLine> kind;

  std::string to_string() const;
  std::string message() const { return to_string(); }
};

/// Every line blank, a comment, or one key of a known type with optional options before it and a
/// comment after; at least one key. Gives the number of keys: 0 for a value of white space alone.
/// A failure carries an `AuthorizedKeysError`.
Result<uint64_t> validate(std::string_view value);

/// The text up to its first space or tab, and the rest after the run of them.
std::pair<std::string_view, std::string_view> split_token(std::string_view text);

}  // namespace authorized_keys

}  // namespace corvel::store::config_content
