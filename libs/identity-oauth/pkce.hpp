// A code verifier and its challenge by the S256 method of RFC 7636: 43 base64url characters each.
#pragma once

#include <string>

#include "corvel-base/secret.hpp"

namespace corvel::oauth {

struct PkcePair {
  Secret verifier;
  std::string challenge;

  static PkcePair generate();
};

}  // namespace corvel::oauth
