// Text that must not reach a log or an error by accident: it prints masked, and its value has to
// be asked for by name.
#pragma once

#include <string>
#include <utility>

#include "corvel-base/format.hpp"

namespace corvel {

class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string value) : value_(std::move(value)) {}

  const std::string& expose() const { return value_; }
  bool empty() const { return value_.empty(); }
  std::string to_string() const { return "<redacted>"; }

  bool operator==(const Secret&) const = default;

 private:
  std::string value_;
};

}  // namespace corvel
