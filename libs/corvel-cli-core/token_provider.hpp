// Who issued a stored pair of tokens, and so who must be asked to refresh it.
#pragma once

#include <string>

#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"

namespace corvel::cli {

struct TokenProvider {
  /// The control-plane daemon. This is the default.
  struct Corveld {};

  /// The identity service.
  struct Duzazadov {
    std::string issuer;
    std::string client_id;
    CORVEL_DESCRIBED;
  };

  CORVEL_ONE_OF(TokenProvider, Corveld, Duzazadov);
};

}  // namespace corvel::cli
