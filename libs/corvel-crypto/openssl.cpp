#include "corvel-crypto/openssl.hpp"

#include <cstdlib>

#include <fmt/core.h>
#include <openssl/err.h>

namespace corvel::crypto {

std::string take_openssl_error() {
  const char* reason = ERR_reason_error_string(ERR_peek_last_error());
  ERR_clear_error();
  return reason ? reason : "unknown error";
}

void require(bool succeeded, std::source_location where) {
  if (succeeded) return;
  fmt::print(stderr, "crypto library failure in {}: {}\n", where.function_name(),
             take_openssl_error());
  std::abort();
}

}  // namespace corvel::crypto
