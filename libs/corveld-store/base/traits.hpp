// Traits: the named attributes by which instances are placed on compute nodes. A node carries a map
// of them, and a package names the map that its instances ask for. Here are the value, its syntax
// on the command line, and the rules on keys, values and map sizes. Reading JSON applies no rule.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-record/one_of.hpp"

namespace corvel::store {

struct TraitValue {
  using Bool = bool;
  using String = std::string;
  using List = std::vector<std::string>;
  CORVEL_ONE_OF(TraitValue, Bool, String, List);

  /// Reads `true`, `false`, `[a,b]`, a JSON string or array of strings, or else the text as it is.
  static Result<TraitValue> parse(std::string_view text);

  /// The plainest text that `parse` reads back as this value.
  std::string to_string() const;
};

using Traits = std::map<std::string, TraitValue>;

Result<> check_value(const TraitValue& value);

/// Reads one `KEY=VALUE` argument.
Result<std::pair<std::string, TraitValue>> parse_trait_arg(std::string_view argument);

/// Reads several. Of two with one key, the later stays.
Result<Traits> parse_traits(const std::vector<std::string>& arguments);

Result<> validate_traits(const Traits& traits);

/// For the traits that an instance asks for, to which placement adds the two class keys.
Result<> validate_request_traits(const Traits& traits);

/// "gpu=a100 pool=[vm,sandbox]"; empty for no traits.
std::string format_traits(const Traits& traits);

}  // namespace corvel::store
