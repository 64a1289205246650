// Bytes as text: base64 (RFC 4648) and PEM (RFC 7468).
//
// The decoders are strict: base64 takes no white space, no missing or surplus padding and no stray
// bits in its last symbol, so that one value has one spelling. None of this starts up OpenSSL.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"

namespace corvel::crypto {

/// The standard alphabet, padded.
std::string base64_encode(std::string_view bytes);
Result<std::string> base64_decode(std::string_view text);

/// The URL-safe alphabet, unpadded.
std::string base64url_encode(std::string_view bytes);
Result<std::string> base64url_decode(std::string_view text);

struct PemSection {
  std::string label;  ///< "CERTIFICATE", "PRIVATE KEY", ...
  std::string der;
};

/// The sections of a PEM text in order; a malformed one is an error in its place, and reading goes
/// on behind it. Text between sections is ignored.
std::vector<Result<PemSection>> pem_decode(std::string_view text);
std::string pem_encode(std::string_view label, std::string_view der);

}  // namespace corvel::crypto
