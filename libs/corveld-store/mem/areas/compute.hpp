// The stored state of compute nodes, instances, images, packages, jobs, disks and metadata. Each
// field belongs to the operations that read or write it.
#pragma once

#include "corvel-base/uuid.hpp"
#include "corveld-store/control/provisioning_job.hpp"
#include "corveld-store/control/settings.hpp"
#include "corveld-store/mem/hash.hpp"

namespace corvel::store::mem {

struct ComputeArea {
  explicit ComputeArea(MapSeeds& seeds) : jobs(seeds.map<decltype(jobs)>()) {}

  Settings settings = Settings::defaults();
  HashMap<Uuid, ProvisioningJob> jobs;
};

}  // namespace corvel::store::mem
