// The typed cause of every failure of the storage daemon's client.
#pragma once

#include <cstdint>
#include <string>

namespace corvel::dorvad {

struct DorvadClientError {
  enum class Kind {
    Transport,      ///< No whole reply arrived. The HTTP client's reasons follow in the chain.
    Status,         ///< The daemon answered outside 200 to 299.
    Codec,          ///< The reply does not decode. The JSON reader's error follows in the chain.
    Protocol,       ///< The reply is too large, or its metrics are malformed.
    Misconfigured,  ///< Nothing was sent.
  };

  Kind kind;
  /// The reason; for `Status`, the body of the reply, which is never parsed.
  std::string detail;
  uint16_t status = 0;

  std::string message() const;
};

}  // namespace corvel::dorvad
