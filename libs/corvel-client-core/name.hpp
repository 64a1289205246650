// The name of an API object, and the choice between that and its id. Both travel as strings.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::client {

/// At most 63 letters, digits and hyphens that begin with a lower-case letter, do not end in a
/// hyphen, and are not a uuid.
class Name {
 public:
  static Result<Name> parse(std::string_view text);
  std::string to_string() const { return text_; }
  CORVEL_DESCRIBED;

 private:
  std::string text_;
};

struct NameOrId {
  std::variant<Uuid, Name> value;

  /// A text that is a uuid in any form is an id.
  static Result<NameOrId> parse(std::string_view text);
  std::string to_string() const;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::client
