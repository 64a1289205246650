// Text that must not reach a log or an error by accident: it prints masked, its value has to be
// asked for by name, and its memory is overwritten before it is released.
#pragma once

#include <string>
#include <utility>

#include "corvel-base/format.hpp"

namespace corvel {

class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string value) : value_(std::move(value)) {}

  Secret(const Secret&) = default;
  Secret(Secret&&) = default;
  Secret& operator=(Secret other) noexcept {
    value_.swap(other.value_);
    return *this;
  }
  ~Secret();

  const std::string& expose() const { return value_; }
  bool empty() const { return value_.empty(); }
  std::string to_string() const { return "<redacted>"; }

  bool operator==(const Secret&) const = default;

 private:
  std::string value_;
};

}  // namespace corvel
