// A provider's token. Unlike `corvel::Secret` it cannot be copied or printed, is never blank, and
// is overwritten when it goes.
#pragma once

#include <memory>
#include <string>

#include "corvel-base/result.hpp"

namespace corvel::dns {

class SecretString {
 public:
  /// Keeps `value` as it is, white space included; refuses one that is nothing else.
  static Result<SecretString> new_(std::string value);

  const std::string& reveal() const { return *value_; }
  std::string debug() const { return "SecretString(***)"; }

 private:
  struct Wipe {
    void operator()(std::string* value) const;
  };

  explicit SecretString(const std::string& value) : value_(new std::string(value)) {}

  // Behind a pointer, because moving a short string would leave its bytes behind.
  std::unique_ptr<std::string, Wipe> value_;
};

}  // namespace corvel::dns
