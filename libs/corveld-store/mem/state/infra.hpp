// The stored state of the control plane's own zones, its FoundationDB cluster, certificates and
// the storage clusters that register with it. Each field belongs to the operations that read or
// write it.
#pragma once

#include <string>

#include "corvel-base/uuid.hpp"
#include "corveld-store/infra/infra_zone.hpp"
#include "corveld-store/mem/core/hash.hpp"

namespace corvel::store::mem {

struct InfraArea {
  InfraArea() = default;
  explicit InfraArea(MapSeeds& seeds)
      : infra_zones(seeds.map<decltype(infra_zones)>()),
        infra_zone_by_alias(seeds.map<decltype(infra_zone_by_alias)>()) {}

  HashMap<Uuid, InfraZone> infra_zones;
  HashMap<std::string, Uuid> infra_zone_by_alias;

  bool operator==(const InfraArea&) const = default;
};

}  // namespace corvel::store::mem
