// Floating IPs: tenant-managed external addresses that belong to a project, not to an instance,
// and bind to one NIC at a time.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/net/address_family.hpp"

namespace corvel::store {

struct FloatingIpAttachment {
  Uuid instance_id;
  Uuid nic_id;
  Time attached_at;
  CORVEL_DESCRIBED;
};

/// `attached_to` and `hosted_cn` are set together by an attach and cleared together.
struct FloatingIp {
  Uuid id;
  Uuid tenant_id;
  Uuid project_id;
  std::string name;
  std::string description;
  IpAddr address;
  std::optional<FloatingIpAttachment> attached_to;
  std::optional<Uuid> network_id;
  std::optional<Uuid> external_nic_tag;
  std::optional<Uuid> hosted_cn;
  Time created_at;
  Time updated_at;
  CORVEL_DESCRIBED;
};

struct NewFloatingIp {
  std::string name;
  std::optional<std::string> description;
  std::optional<AddressFamily> family;
  std::optional<Uuid> network_id;
  std::optional<Uuid> pool_id;
  CORVEL_DESCRIBED;
};

/// Where a new floating IP's address comes from.
struct FloatingIpSource {
  /// The family's address from the configured floating-IP pool.
  struct Family {
    AddressFamily family;
    bool operator==(const Family&) const = default;
  };
  /// The lowest free address of this external subnet.
  struct Network {
    Uuid network_id;
    bool operator==(const Network&) const = default;
  };
  /// The first free address along the pool's ordered networks.
  struct Pool {
    Uuid pool_id;
    bool operator==(const Pool&) const = default;
  };
  std::variant<Family, Network, Pool> choice;
  bool operator==(const FloatingIpSource&) const = default;
};

/// The one source that the request names; none, or more than one, is a conflict.
Result<FloatingIpSource> floating_ip_source(const NewFloatingIp& request);

}  // namespace corvel::store
