// The one network interface of a sandbox zone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corvel-base/address.hpp"
#include "corveld-quarn/sandbox/vnic_name.hpp"

namespace corvel::quarn::sandbox {

struct SandboxNic {
  std::string mac;
  std::string nic_tag;  ///< the host link the VNIC is created over
  VnicName vnic;
  std::vector<IpAddr> allowed_ips;
  uint32_t mtu = 0;

  bool operator==(const SandboxNic&) const = default;
};

}  // namespace corvel::quarn::sandbox
