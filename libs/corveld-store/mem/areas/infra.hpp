// The stored state of infrastructure zones, storage deployments, certificates and DNS. Each field
// belongs to the operations that read or write it.
#pragma once

#include <string>

#include "corvel-base/uuid.hpp"
#include "corveld-store/infra/infra_zone.hpp"
#include "corveld-store/mem/hash.hpp"

namespace corvel::store::mem {

struct InfraArea {
  explicit InfraArea(MapSeeds& seeds)
      : infra_zones(seeds.map<decltype(infra_zones)>()),
        infra_zone_by_alias(seeds.map<decltype(infra_zone_by_alias)>()) {}

  HashMap<Uuid, InfraZone> infra_zones;
  HashMap<std::string, Uuid> infra_zone_by_alias;
};

}  // namespace corvel::store::mem
