// The ready-made groups that setup, install and update put into their `Setup`: one agent (its
// bundle and, when restart triggers are given, its SMF service), and the host-private network
// (an etherstub, the global zone's VNIC over it, and its address).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host-resources/resources/agentbundle.hpp"
#include "host-resources/resources/dladm.hpp"
#include "host-resources/resources/fs.hpp"
#include "host-resources/resources/group.hpp"
#include "host-resources/resources/ipadm.hpp"
#include "host-resources/resources/nictag.hpp"
#include "host-resources/resources/smf.hpp"

namespace host_resources::resources::group {

struct HostNetworkSpec {
  std::string stub;
  std::string vnic;
  /// IPv4, without its prefix.
  std::string address;
  uint32_t prefix_len = 0;
};

/// Named after the agent. The bundle comes first, so a trigger "bundle:NAME" restarts the service
/// when the stamp changes, and in a later run while that restart is still due; the service's
/// manifest is /opt/corvel/NAME/smf/NAME.xml. Without triggers no service is managed.
template <class Host>
  requires std::derived_from<Host, AgentBundle> && std::derived_from<Host, Smf> &&
           std::derived_from<Host, Fs>
ResourceGroup agent_group(const std::shared_ptr<Host>& host, std::string name,
                          std::optional<corvel::channel::AgentEntry> entry,
                          std::optional<std::vector<std::string>> triggers) {
  ResourceGroup group(name);
  BundleResource bundle(name, std::move(entry), host);
  if (triggers && std::ranges::find(*triggers, fmt::format("bundle:{}", name)) != triggers->end())
    bundle.service_marks = host;
  group.add(std::move(bundle));
  if (triggers)
    group.add(SmfResource(host, name, fmt::format("/opt/corvel/{}/smf", name), *triggers));
  return group;
}

/// Named "network": stub, VNIC, address "VNIC/v4" with "ADDRESS/PREFIX".
template <class Host>
  requires std::derived_from<Host, Zelnar> && std::derived_from<Host, Dladm> &&
           std::derived_from<Host, Ipadm>
ResourceGroup network_group(const std::shared_ptr<Host>& host, const HostNetworkSpec& spec) {
  ResourceGroup group("network");
  group.add(EtherstubResource(spec.stub, host));
  group.add(VnicResource(spec.vnic, spec.stub, host));
  group.add(AddrResource(fmt::format("{}/v4", spec.vnic),
                         fmt::format("{}/{}", spec.address, spec.prefix_len), host));
  return group;
}

}  // namespace host_resources::resources::group
