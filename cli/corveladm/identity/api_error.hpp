// How a call to the identity service failed, as far as a command cares: whether an answer came, and
// whether the request may have taken effect.
#pragma once

#include <optional>
#include <string>

#include "corvel-base/secret.hpp"
#include "corveladm/names.hpp"
#include "duzazadov-client/types/common.hpp"

namespace corveladm::commands::sso {

using identity::AdminErrorCode;

struct ApiError {
  enum class Kind {
    Lost,        ///< No answer came, or it broke off.
    Refused,     ///< The service answered with its error body.
    Unreadable,  ///< An answer came that cannot be used.
    NotSent,
  };

  Kind kind;

  // Of a refusal.
  int status = 0;
  std::optional<AdminErrorCode> code;
  std::string message;

  /// Rewords a failure of the generated client. The `secret` that the request carried is taken out
  /// of it, in case the answer quotes it.
  static Error from(const Error& failure, const Secret& secret = {});
};

/// The refusal in the chain, if there is one. It lives as long as `error`.
const ApiError* refusal(const Error& error);

bool refused_with(const Error& error, int status);
bool refused_with(const Error& error, AdminErrorCode code);

/// One error without a cause or a class: the whole chain as text, less the secret.
Error scrubbed(const Error& error, const Secret& secret);

/// Makes a refusal of the identity service decide the exit status as one of the control plane does.
/// A 401 and a server failure stay plain failures: the renderer's advice for those is about the
/// control plane.
Error with_duzazadov_answer(const Error& error);

}  // namespace corveladm::commands::sso
