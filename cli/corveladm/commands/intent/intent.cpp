/*
 * Gathers the subcommands into one constant table and hangs it under the `intent` group; a command
 * declared for this subtree joins the group only through an entry in that table.
 */
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/intent/commands.hpp"

namespace corveladm::commands {
namespace {

constexpr Command COMMANDS[] = {
    mount(INTENT_SHOW),    mount(INTENT_EXPORT), mount(INTENT_REVISIONS), mount(INTENT_PROPOSALS),
    mount(INTENT_PROPOSE), mount(INTENT_EDIT),   mount(INTENT_APPROVE),
};

}  // namespace

constinit const Command INTENT =
    group("intent", "The committed cluster configuration and its proposed successors", COMMANDS)
        .details(
            "The committed cluster configuration (cluster intent) and its proposed successors: "
            "show, export, revision and proposal history (RFD 00026). Fleet-admin only.");

}  // namespace corveladm::commands
