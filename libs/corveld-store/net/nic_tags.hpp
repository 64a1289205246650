// The data center's layer-2 segments, which of them each compute node provides, and the pools of
// public address space walked in order across external subnets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

struct NicTag {
  Uuid id;
  std::string name;
  std::string description;
  uint32_t mtu = 0;
  Time created_at;
  Time updated_at;
  CORVEL_DESCRIBED;
};

struct NewNicTag {
  std::string name;
  std::optional<std::string> description;
  uint32_t mtu = 0;
  CORVEL_DESCRIBED;
};

struct NicTagProvision {
  Uuid nic_tag;
  std::string physical_nic;
  uint16_t vlan_id = 0;
  uint32_t mtu = 0;
  CORVEL_DESCRIBED;
};

/// Written only by the owning node's agent, which replaces the whole row.
struct CnNicTagInventory {
  Uuid cn;
  std::vector<NicTagProvision> provides;
  Time published_at;
  CORVEL_DESCRIBED;
};

struct NetworkPool {
  Uuid id;
  std::string name;
  std::optional<std::string> description;
  std::vector<Uuid> networks;
  std::vector<Uuid> owner_silos;
  Time created_at;
  Time updated_at;
  CORVEL_DESCRIBED;
};

struct NewNetworkPool {
  std::string name;
  std::optional<std::string> description;
  std::vector<Uuid> networks;
  std::vector<Uuid> owner_silos;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
