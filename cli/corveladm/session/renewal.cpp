#include "corveladm/session/renewal.hpp"

#include "corvel-client-core/error.hpp"
#include "corveladm/session/session.hpp"

namespace corveladm {

bool credential_refused(const Error& error) {
  const auto status = client::error_status(error);
  return status == 401 || status == 403;
}

Result<bool> RenewingClient::renew() {
  const auto session = TRY(Session::resolve({.endpoint = client_.base_url()}));
  if (!session.token()) return fail("no stored session to renew the operator token from");
  if (session.token() == renewed_token_) return false;

  client_ = TRY(session.client());
  renewed_token_ = session.token();
  return true;
}

}  // namespace corveladm
