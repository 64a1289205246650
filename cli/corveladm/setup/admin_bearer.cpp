#include "corveladm/setup/admin_bearer.hpp"

#include <ostream>

#include "corvel-admin-client/core.hpp"
#include "corvel-client-core/error.hpp"
#include "corveladm/session/password.hpp"
#include "corveladm/session/session.hpp"
#include "corveladm/setup/gz_identity.hpp"

namespace corveladm::setup {
namespace {

/// The stored session's credential if the server takes it; nothing when there is none or the
/// server refuses it.
Result<std::optional<Secret>> stored_bearer(const std::string& endpoint, std::ostream& out) {
  auto session = Session::resolve({.endpoint = endpoint});
  if (!session || !session->token()) return std::optional<Secret>();

  const auto client = TRY(session->client());
  auto keys = client.current_user_api_key_list().send();
  if (keys) return session->token();
  if (client::unanswered(keys.error()))
    return keys.error().context("validate the stored corveladm session");
  out << fmt::format(
      "  stored corveladm session was refused by {}; falling back to the bootstrap root "
      "credential\n",
      endpoint);
  return std::optional<Secret>();
}

}  // namespace

Result<Secret> resolve_admin_bearer(const SetupHost& host, const std::string& endpoint,
                                    const Uuid& corveld_zone, std::ostream& out) {
  if (auto stored = TRY(stored_bearer(endpoint, out))) return std::move(*stored);

  const auto password = harvest_password(host, corveld_zone, CORVELD_BOOTSTRAP_LOG);
  if (!password)
    return fail("no usable corveladm session and the one-time root password was not found");
  auto tokens = TRY(exchange_password(endpoint, "root", *password));
  return std::move(tokens.access_token);
}

}  // namespace corveladm::setup
