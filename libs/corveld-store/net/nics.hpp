// The network interfaces of instances, the further NICs an instance-create request asks for, and
// the NICs of legacy VMs as they were reported.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corvel-base/address.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

/// Made with its instance, never changed, removed with it.
struct Nic {
  Uuid id;
  Uuid tenant_id;
  Uuid project_id;
  Uuid instance_id;
  Uuid vpc_id;
  Uuid subnet_id;
  std::string name;
  /// Locally-administered (`02:` prefix) + 5 random bytes; uniqueness is rack-wide.
  std::string mac;
  std::optional<Ipv4Addr> primary_ipv4;
  std::optional<Ipv6Addr> primary_ipv6;
  Time created_at;
  CORVEL_DESCRIBED;
};

struct NewInstanceNic {
  Uuid subnet_id;
  std::string name;
  CORVEL_DESCRIBED;
};

/// Every member holds the reported value; nothing is checked.
struct LegacyNic {
  std::optional<std::string> mac;
  std::optional<IpAddr> ip;
  std::optional<std::string> nic_tag;
  std::optional<uint16_t> vlan_id;
  std::optional<IpAddr> gateway;
  bool primary = false;
  CORVEL_DESCRIBED;
};

/// One interface of a VM as a compute node's agent reports it, read out of the node's status; the
/// host's further keys are passed over. Its members are a legacy NIC's, and it travels alike.
struct VmNicReport {
  std::optional<std::string> mac;
  std::optional<IpAddr> ip;
  std::optional<std::string> nic_tag;
  std::optional<uint16_t> vlan_id;
  std::optional<IpAddr> gateway;
  bool primary = false;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
