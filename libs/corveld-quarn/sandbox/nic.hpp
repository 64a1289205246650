// The one network interface of a sandbox zone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-quarn/sandbox/vnic_name.hpp"
#include "corveld-quarn/spec.hpp"

namespace corvel::quarn::sandbox {

struct SandboxNic {
  std::string mac;
  std::string nic_tag;  ///< the host link the VNIC is created over
  VnicName vnic;
  std::vector<IpAddr> allowed_ips;
  uint32_t mtu = 0;

  /// The NIC of an instance's sandbox zone, from its NIC request: one that carries no address or
  /// gateway (the sandbox's own network gives those) and names its host link and MTU. The allowed
  /// addresses are left empty for the owner to fill.
  static Result<SandboxNic> for_instance(const Uuid& instance, const NicSpec& request);

  bool operator==(const SandboxNic&) const = default;
};

}  // namespace corvel::quarn::sandbox
