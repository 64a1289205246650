// From the text that an operator gives to `config set` to the JSON value that is stored.
#pragma once

#include "corvel-record/value.hpp"
#include "corveladm/names.hpp"

namespace corveladm {

/// A key that holds tenant ids or names takes them parted by commas, or "none". Any other text is
/// JSON if it reads as JSON, and otherwise a string. The server checks the type.
Result<record::Value> parse_config_value(std::string_view key, std::string_view text);

}  // namespace corveladm
