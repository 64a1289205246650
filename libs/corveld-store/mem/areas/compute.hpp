// The stored state of compute nodes, instances, images, packages, jobs, disks and metadata. Each
// field belongs to the operations that read or write it.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "corvel-base/uuid.hpp"
#include "corveld-store/base/managed_identity.hpp"
#include "corveld-store/control/meta.hpp"
#include "corveld-store/control/provisioning_job.hpp"
#include "corveld-store/control/settings.hpp"
#include "corveld-store/mem/hash.hpp"

namespace corvel::store::mem {

struct ComputeArea {
  using MetaObject = std::pair<MetaScope, Uuid>;

  explicit ComputeArea(MapSeeds& seeds)
      : jobs(seeds.map<decltype(jobs)>()),
        meta(seeds.map<decltype(meta)>()),
        meta_gens(seeds.map<decltype(meta_gens)>()) {}

  Settings settings = Settings::defaults();
  HashMap<Uuid, ProvisioningJob> jobs;
  /// Each object's entries, by key in byte order; an object's map stays once made.
  HashMap<MetaObject, std::map<std::string, MetaValue, std::less<>>> meta;
  /// Each object's generation; absent reads as 0.
  HashMap<MetaObject, uint64_t> meta_gens;
};

}  // namespace corvel::store::mem
