#include "corveladm/commands/nodes/cn.hpp"

#include "corveladm/commands/nodes/commands.hpp"
#include "corveladm/resolve/fleet.hpp"

namespace corveladm::commands {
namespace {

constexpr Command COMMANDS[] = {
    mount(CN_LIST),          mount(CN_SHOW),       mount(CN_APPROVE),      mount(CN_DISABLE),
    mount(CN_ROOT_PASSWORD), mount(CN_LABEL),      mount(CN_TRAITS),       mount(CN_RESERVOIR),
    mount(CN_SANDBOX),       mount(CN_DORVABLOCK), mount(CN_AUTO_APPROVE), mount(CN_BOOT),
    mount(CN_SETUP),         mount(CN_EXEC),
};

}  // namespace

void CnArg::declare(Args& a) {
  a.add(server_uuid, "<CN>", "Hostname, uuid, or uuid prefix");
}

Result<Uuid> CnArg::id(const Client& client) const {
  return resolve::cn.id(client, server_uuid);
}

constinit const Command CN =
    group("cn", "Manage compute-node registration and approvals", COMMANDS);

}  // namespace corveladm::commands
