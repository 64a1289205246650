// Small values that instance, firewall-rule and silo records embed: who owns an instance, which
// sizing forms a silo allows, a free-form CPU tier, and where image builds run. An enumeration
// reads a value that only a newer version knows as `Unknown`, which is never written as new.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corvel-record/described.hpp"

namespace corvel::store {

enum class InstanceProvenance {
  Tenant,
  PlatformSshRelay,
  PlatformNatGateway,
  PlatformLoadBalancer,
  PlatformNasGateway,
  TenantSandbox,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(InstanceProvenance);

/// An allow-list: `Unknown` stays hidden from tenants.
bool is_tenant_owned(InstanceProvenance provenance);

/// Whether the instance is a tenant's (a sandbox's included), whose NICs keep their subnet from
/// being deleted; the platform's own zones do not.
bool is_tenant_workload(InstanceProvenance provenance);

enum class InstanceSizingMode { PackageOnly, FreeFormOnly, PackageOrFreeForm, Unknown };
CORVEL_DESCRIBED_ENUM(InstanceSizingMode);

/// One vCPU count of a free-form create, with its memory window, both ends included.
struct CpuTier {
  uint32_t cpu = 0;
  uint32_t memory_gib_min = 0;
  uint32_t memory_gib_max = 0;
  CORVEL_DESCRIBED;

  bool admits(uint32_t memory_gib) const {
    return memory_gib >= memory_gib_min && memory_gib <= memory_gib_max;
  }
};

enum class BuildPlacementMode { AnyCn, Tagged, Unknown };
CORVEL_DESCRIBED_ENUM(BuildPlacementMode);

/// By default builds are pinned to the compute nodes that carry the tag "image-build".
struct BuildPlacement {
  BuildPlacementMode mode = BuildPlacementMode::Tagged;
  std::optional<std::string> tag = "image-build";  ///< Only `Tagged` looks at it.
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
