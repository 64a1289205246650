/*
 * Gathers two command subtrees, one for images and one for ssh keys, under `auth`, with no handler
 * of its own.
 */
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/images/commands.hpp"
#include "corveladm/commands/tenancy/commands.hpp"

namespace corveladm::commands {
namespace {

constexpr Command COMMANDS[] = {
    mount(AUTH_IMAGE),
    mount(AUTH_SSH_KEY),
};

}  // namespace

constinit const Command AUTH =
    group("auth", "Caller-scoped resources (your own user-scoped images and ssh keys)", COMMANDS);

}  // namespace corveladm::commands
