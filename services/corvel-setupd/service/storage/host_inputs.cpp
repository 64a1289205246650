#include "corvel-setupd/service/storage/host_inputs.hpp"

#include "corvel-setupd/service/network/host_resolvers.hpp"
#include "corvel-setupd/service/storage/storage_inputs.hpp"

namespace corvel::setupd::storage {

// Gathers what the storage phase needs from the answers, the plan and the facts into one value.
// The lookups that can fail, the admin link and the NIC tags, come first, so an error returns
// before anything is assembled.
Result<HostInputs> host_inputs(const config::Answers& answers, const config::Plan& plan,
                               const config::Facts& facts, RootPassword root_password,
                               const std::optional<std::string>& admin_nic_mac,
                               std::optional<std::string> assigned_server_uuid) {
  auto link = TRY(admin_nic::admin_link(admin_nic_mac, plan, facts));
  const auto admin = plan.networks.find("admin");
  std::vector<admin_nic::NicTag> tags;
  // Tags are looked up only for a plan with a node and a host-private admin network; otherwise the
  // list stays empty, which is not an error.
  if (admin != plan.networks.end() && admin->second.host_private && plan.node)
    tags = TRY(admin_nic::tagged_links(plan, facts));
  std::optional<config::StoragePlan> storage;
  // Stays empty when the plan has no node or its node has no storage.
  if (plan.node && plan.node->storage) storage = *plan.node->storage;
  return HostInputs{.root_password = std::move(root_password),
                    .memory_mib = facts.memory_mib,
                    .storage = std::move(storage),
                    .nic_tags = std::move(tags),
                    .time_servers = plan.ntp,
                    .resolvers = answers_resolvers(answers),
                    .admin_link = std::move(link),
                    .assigned_server_uuid = std::move(assigned_server_uuid),
                    .hostname = plan_hostname(plan),
                    .admin_address = admin_address(plan)};
}

}  // namespace corvel::setupd::storage
