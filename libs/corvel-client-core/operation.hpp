// An API operation as a row of constants. The generator writes the rows; `Request` reads them.
#pragma once

#include <span>
#include <string_view>

#include "corvel-http/request.hpp"

namespace corvel::client {

enum class In { Path, Query, Header };
enum class Encoding { None, Json, Form, Bytes };

struct Parameter {
  std::string_view name;
  In in;
  bool required = false;
  /// For a number that may not be 0, the name of its type in the refusal.
  std::string_view nonzero_type;
};

struct Operation {
  std::string_view id;
  http::Method method;
  /// With a "{name}" for each path parameter.
  std::string_view path;
  std::span<const Parameter> parameters;

  Encoding body = Encoding::None;
  /// Why the request is refused while it has no body.
  std::string_view unset_body;

  /// The only status that means success.
  int status;
  Encoding reply = Encoding::None;
  bool reply_is_secret = false;
};

}  // namespace corvel::client
