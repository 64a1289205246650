// Outliving the operator's token. A command that may run for long answers a refused credential by
// resolving the session again and, if that gives another token, repeating the request once.
#pragma once

#include <memory>
#include <string_view>

#include "corveladm/names.hpp"
#include "corveladm/session/connection_options.hpp"

namespace corveladm {
struct Connected;
}

namespace corveladm::commands::sso {

/// `renew` is handed the failure of `send`, and says whether it has put a new token in place.
template <class Send, class Renew>
auto renewing_once(Send send, Renew renew) -> decltype(send()) {
  auto answer = send();
  if (answer || !TRY(renew(answer.error()))) return answer;

  return send();
}

/// The control plane's admin client, renewed after a 401 or a 403.
class RenewingCorveld {
 public:
  static Result<RenewingCorveld> connect(const ConnectionOptions& options);

  const Client& client() const;

  /// `request` sends one request with the client that it is given.
  template <class Request>
  auto call(Request request) {
    return renewing_once([&] { return request(client()); },
                         [&](const Error& failure) { return renewed(failure); });
  }

 private:
  Result<bool> renewed(const Error& failure);

  ConnectionOptions options_;
  std::shared_ptr<const Connected> connected_;
};

}  // namespace corveladm::commands::sso
