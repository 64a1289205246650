/*
 * Checks a NIC request and turns it into the sandbox zone's NIC. The refusals come in a fixed
 * order: addresses or gateways first, then a missing host link, then a missing MTU. The VNIC name
 * is derived from the instance UUID, not taken from the request.
 */
#include "corveld-quarn/sandbox/nic.hpp"

#include <vector>

#include "corvel-base/text.hpp"
#include "corveld-quarn/sandbox/error.hpp"

namespace corvel::quarn::sandbox {

Result<SandboxNic> SandboxNic::for_instance(const Uuid& instance, const NicSpec& request) {
  if (!request.addrs.empty() || !request.gateways.empty()) {
    // Everything found goes into one error, addresses before gateways.
    std::vector<std::string> found;
    for (const NicAddr& addr : request.addrs) found.push_back(addr.as_string());
    for (const IpAddr& gateway : request.gateways) found.push_back(gateway.to_string());
    return sandbox_error(SandboxZonecfgError::NetHasAddress{join(found, ",")});
  }
  if (!request.nic_tag) return sandbox_error(SandboxZonecfgError::NetWithoutNicTag{});
  if (!request.mtu) return sandbox_error(SandboxZonecfgError::NetWithoutMtu{});
  return SandboxNic{.mac = request.mac,
                    .nic_tag = *request.nic_tag,
                    .vnic = VnicName::for_instance(instance),
                    .allowed_ips = {},
                    .mtu = *request.mtu};
}

}  // namespace corvel::quarn::sandbox
