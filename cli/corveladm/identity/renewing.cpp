/*
 * Holds the control plane session behind a shared pointer and replaces it when a refused
 * credential can be exchanged for a different token.
 */
#include "corveladm/identity/renewing.hpp"

#include "corvel-cli-core/print.hpp"
#include "corveladm/session/renewal.hpp"
#include "corveladm/session/session.hpp"

namespace corveladm::commands::sso {

Result<RenewingCorveld> RenewingCorveld::connect(const ConnectionOptions& options) {
  RenewingCorveld corveld;
  corveld.options_ = options;
  corveld.connected_ = std::make_shared<Connected>(TRY(Session::connect(options)));
  return corveld;
}

const Client& RenewingCorveld::client() const {
  return connected_->client;
}

Result<bool> RenewingCorveld::renewed(const Error& failure) {
  if (!credential_refused(failure)) return false;

  // If reconnecting fails, `TRY` carries that error through `renewing_once`, so the caller sees it
  // instead of the original refusal.
  auto fresh = TRY(connect(options_).context("renew the operator token"));
  if (fresh.connected_->session.token() == connected_->session.token()) return false;

  *this = std::move(fresh);
  eprintln("operator token renewed");
  return true;
}

}  // namespace corveladm::commands::sso
