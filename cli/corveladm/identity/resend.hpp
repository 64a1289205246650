// Sending a change to the identity service again when its answer was lost or the service failed.
// The service answers a repeated request as it answered the first, which makes that safe.
#pragma once

#include <string_view>

#include "corvel-base/clock.hpp"
#include "corveladm/identity/api_error.hpp"

namespace corveladm::commands::sso {

/// The last answer to a request that was sent up to three times.
template <class Answer>
struct Sent {
  Answer answer;
  bool resent = false;

  /// The request failed, and may have taken effect all the same.
  bool may_have_landed = false;
};

struct Resend {
  std::string_view what;  ///< Names the change in the line before each resend.
  bool with_causes = true;

  /// Whether another send follows this failure. If so, says so and waits.
  bool follows(const Error& failure, int sends, Clock& clock) const;
};

/// Whether a single send that failed like this may have taken effect.
bool in_doubt(const Error& failure);

template <class Send>
auto with_resends(Clock& clock, Resend resend, Send send) -> Sent<decltype(send())> {
  for (int sends = 1;; ++sends) {
    auto answer = send();
    if (!answer && resend.follows(answer.error(), sends, clock)) continue;

    const bool may_have_landed = !answer && (sends > 1 || in_doubt(answer.error()));
    return {std::move(answer), sends > 1, may_have_landed};
  }
}

}  // namespace corveladm::commands::sso
