#include "corveladm/setup/converge_session.hpp"

#include "corveladm/session/password.hpp"

namespace corveladm::setup {
namespace {

/// A sign-in as the handoff's user, wherever the caller's endpoint is.
Result<Session> handoff_session(const std::string& endpoint, const Path& handoff) {
  const auto credential =
      TRY(read_root_password_handoff(handoff).context("no readable root-credential handoff"));
  auto tokens = TRY(exchange_password(endpoint, credential.username, credential.password));
  return Session::with_token(endpoint, std::move(tokens.access_token));
}

}  // namespace

Result<Session> resolve_converge_session(const std::string& endpoint, const Path& handoff) {
  if (auto local = Session::local()) return std::move(*local);

  // A session without a credential is of no use here; dropping it stops its relay.
  if (auto stored = Session::resolve({.endpoint = endpoint}); stored && stored->token())
    return std::move(*stored);

  return handoff_session(endpoint, handoff)
      .context(
          "no local corveld socket on this host, no stored corveladm session, and no usable "
          "root-credential handoff");
}

}  // namespace corveladm::setup
