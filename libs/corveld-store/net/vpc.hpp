// A tenant's VPC, its create request, and the labels of a VPC or subnet that may change later.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corvel-base/address.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

/// VNIs below this are reserved and never given to a VPC.
inline constexpr uint32_t VPC_VNI_RESERVED_CEILING = 4096;
/// One past the largest VNI, 2^24.
inline constexpr uint32_t VPC_VNI_MAX = 1u << 24;

struct Vpc {
  Uuid id;
  Uuid tenant_id;
  Uuid project_id;
  Uuid main_route_table_id;
  std::string name;
  std::string description;
  uint32_t vni = 0;
  std::optional<Cidr> ipv4_block;
  std::optional<Cidr> ipv6_block;
  Time created_at;
  CORVEL_DESCRIBED;
};

struct NewVpc {
  std::string name;
  std::optional<std::string> description;
  std::optional<Cidr> ipv4_block;
  std::optional<Cidr> ipv6_block;
  CORVEL_DESCRIBED;
};

/// An absent member leaves the stored value as it is.
struct VpcUpdate {
  std::optional<std::string> name;
  std::optional<std::string> description;
  CORVEL_DESCRIBED;
};

/// An absent member leaves the stored value as it is.
struct SubnetUpdate {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<bool> ssh_relay_enabled;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
