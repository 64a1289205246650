/*
 * Gathers the client, issuer, realm, silo trust and user commands into one constant table and
 * mounts it as the `identity` group, adding only help text itself.
 */
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/identity/commands.hpp"

namespace corveladm::commands {
namespace {

constexpr Command COMMANDS[] = {
    mount(IDENTITY_CLIENT),     mount(IDENTITY_ISSUER), mount(IDENTITY_REALM),
    mount(IDENTITY_SILO_TRUST), mount(IDENTITY_USER),
};

}  // namespace

constinit const Command IDENTITY =
    group("identity", "Operator identity directory (duzazadov, SSO)", COMMANDS)
        .details("Operator identity directory (duzazadov / SSO).");

}  // namespace corveladm::commands
