/*
 * Turns a server failure into an OAuth error reply, with the internal message kept out of the
 * body.
 */
#include "duzazadov-client/oauth_refusal.hpp"

#include <utility>

namespace corvel::identity {

OAuthRefusal OAuthRefusal::from(ServerFailure failure) {
  // Integer division finds the status class: 503 / 100 is 5, a server error, while 404 gives 4 and
  // becomes an invalid request.
  const auto code =
      failure.status / 100 == 5 ? OAuthErrorCode::ServerError : OAuthErrorCode::InvalidRequest;
  return {.status = failure.status,
          .body = {.error = code, .error_description = std::move(failure.external_message)},
          .internal_message = std::move(failure.internal_message)};
}

std::string OAuthRefusal::to_string() const {
  return fmt::format("{}: {}", body.error, internal_message);
}

}  // namespace corvel::identity
