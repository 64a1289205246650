// How the token and device authorization endpoints answer a failure that is none of their own
// refusals. OAuth clients read only `error` and `error_description`, so it takes that form too.
#pragma once

#include <string>

#include "duzazadov-client/types/oidc.hpp"

namespace corvel::identity {

/// A request that the server could not serve.
struct ServerFailure {
  int status;
  std::string external_message;
  /// For the log alone.
  std::string internal_message;
};

struct OAuthRefusal {
  int status;
  /// All that the client is told.
  OAuthErrorResponse body;
  std::string internal_message;

  static OAuthRefusal from(ServerFailure failure);

  /// The line for the log: the code, and the internal message.
  std::string to_string() const;
};

}  // namespace corvel::identity
