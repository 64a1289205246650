/*
 * Builds the `infra` command group by mounting the zone, portal, notifyd and dorvafs groups, which
 * are defined outside this file.
 */
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/infra/commands.hpp"

namespace corveladm::commands {
namespace {

constexpr Command COMMANDS[] = {
    mount(INFRA_ZONE),
    mount(INFRA_PORTAL),
    mount(INFRA_NOTIFYD),
    mount(INFRA_DORVAFS),
};

}  // namespace

constinit const Command INFRA =
    group("infra", "The zones the control plane itself runs on", COMMANDS);

}  // namespace corveladm::commands
