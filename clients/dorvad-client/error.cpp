/*
 * Turns a failure into one line of text, with a prefix that tells its kind.
 */
#include "dorvad-client/error.hpp"

#include <utility>

#include <fmt/core.h>

namespace corvel::dorvad {

std::string DorvadClientError::message() const {
  switch (kind) {
    case Kind::Transport:
      return fmt::format("transport error: {}", detail);
    case Kind::Status:
      // The only kind whose message uses `status`; in the others it stays 0.
      return fmt::format("dorvad returned status {}: {}", status, detail);
    case Kind::Codec:
      return fmt::format("response codec error: {}", detail);
    case Kind::Protocol:
      return fmt::format("dorvad protocol error: {}", detail);
    case Kind::Misconfigured:
      return fmt::format("misconfigured: {}", detail);
  }
  // There is no default case, so compilers can warn when a new kind is not handled above.
  std::unreachable();
}

}  // namespace corvel::dorvad
