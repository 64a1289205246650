// What a service says about a request that failed: the body of every reply from 400 to 599.
#pragma once

#include <optional>
#include <string>

#include "corvel-record/described.hpp"

namespace corvel::client {

struct ErrorBody {
  std::optional<std::string> error_code;
  std::string message;
  /// The id under which the service logged the request.
  std::string request_id;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::client
