#include "corveladm/setup/operator_config.hpp"

#include <ostream>

#include "corveladm/session/password.hpp"
#include "corveladm/session/session.hpp"
#include "corveladm/setup/gz_identity.hpp"

namespace corveladm::setup {

Result<bool> configure_corveladm(const SetupHost& host, const std::string& endpoint,
                                 const Uuid& corveld_zone) {
  if (const auto session = Session::resolve({.endpoint = endpoint}); session && session->token())
    return false;

  const auto password = harvest_password(host, corveld_zone, CORVELD_BOOTSTRAP_LOG);
  if (!password) return fail("the one-time root password was not found in corveld's server.out");
  auto tokens = TRY(exchange_password(endpoint, "root", *password));
  TRY(Config::update([&](std::optional<Config> previous) {
        return reauthenticated_config(std::move(previous), endpoint, std::move(tokens));
      }).context("save config"));
  return true;
}

void configure_corveladm_step(const SetupHost& host, const std::string& endpoint,
                              const Uuid& corveld_zone, std::ostream& out) {
  const auto configured = configure_corveladm(host, endpoint, corveld_zone);
  if (!configured) {
    out << fmt::format(
        "WARNING: could not auto-configure corveladm: {}\n"
        "  once corveld answers: corveladm configure --endpoint {}\n",
        configured.error().joined(), endpoint);
  } else if (*configured) {
    out << fmt::format("configured corveladm for {} (logged in as root; token pair stored)\n",
                       endpoint);
  } else {
    out << fmt::format("corveladm already configured for {}\n", endpoint);
  }
}

}  // namespace corveladm::setup
