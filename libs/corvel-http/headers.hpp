// The header fields of a request or a reply, in order. Names are matched without regard to case.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"

namespace corvel::http {

struct Header {
  std::string name;
  std::string value;
};

class Headers {
 public:
  Headers() = default;
  Headers(std::initializer_list<Header> fields) : fields_(fields) {}

  /// The first value under `name`.
  std::optional<std::string_view> get(std::string_view name) const;
  bool contains(std::string_view name) const { return get(name).has_value(); }

  void add(std::string name, std::string value);
  /// Replaces every value under `name`.
  void set(std::string name, std::string value);
  void remove(std::string_view name);

  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }

  /// `{"name": "value", ...}` for diagnostics, with credentials masked.
  std::string to_string() const;

 private:
  std::vector<Header> fields_;
};

/// False when `value` holds a control character other than the tab.
bool is_valid_header_value(std::string_view value);

/// Whether a header of this name proves who the sender is.
bool is_credential_header(std::string_view name);

/// The header "Authorization: Bearer <token>". Fails on a token that no header can carry.
Result<Header> bearer_header(std::string_view token);

}  // namespace corvel::http
