/*
 * Puts the client's typed failures into words. A `TransportError` gives a summary by its kind and,
 * when it has one, the URL; the links below it supply the detail. `without_query` rebuilds such an
 * error for callers that must not show the query.
 */
#include "corvel-http/error.hpp"

#include <utility>

#include "corvel-http/status.hpp"

namespace corvel::http {
namespace {

std::string summary(const TransportError& error) {
  using enum TransportError::Kind;
  // There is no default, so each new kind needs a case here: falling out of the switch is
  // undefined behaviour.
  switch (error.kind) {
    case Build:
      return "builder error";
    case Connect:
    case Request:
      return "error sending request";
    case Redirect:
      return "error following redirect";
    case Body:
      return "error reading response body";
    case Decode:
      return "error decoding response body";
    case Status:
      // A 404 reads "HTTP status client error (404 Not Found)"; from 500 on it says "server".
      return fmt::format("HTTP status {} error ({})", error.status < 500 ? "client" : "server",
                         status_text(error.status));
  }
  std::unreachable();
}

}  // namespace

std::string TransportError::message() const {
  if (!url) return summary(*this);
  // Put together from its parts, to leave out a user name and password.
  return fmt::format("{} for url ({}{})", summary(*this), url->origin(), url->path_and_query());
}

std::string BodyTooLarge::message() const {
  return fmt::format("the reply body exceeds {} bytes", limit);
}

// Works on an error whose outermost link is the `TransportError`. That link is copied and changed,
// and the links below are put back under the copy. An error without such a cause, or without a
// URL, comes back as it was.
Error without_query(const Error& error) {
  const auto* cause = error.cause<TransportError>();
  if (!cause || !cause->url) return error;

  auto bare = *cause;
  bare.url->set_query(std::nullopt);
  const auto below = error.source();
  return below ? below->wrapped_in(bare) : Error::of(bare);
}

}  // namespace corvel::http
