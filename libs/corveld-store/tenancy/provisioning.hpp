// What a silo lets its tenants create: its sizing forms, the free-form shapes it will place, the
// list prices it publishes and the storage classes it offers. The limits and the prices are checked
// by pure functions whose refusals are texts beginning with the policy field concerned, for the
// caller to wrap.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/base/instance_values.hpp"
#include "corveld-store/compute/storage_class.hpp"

namespace corvel::store {

/// A silo's published hourly list prices, each an exact decimal text kept as given. What a
/// tenant is charged is its billing plan; this is what a console shows before a create.
struct SiloRateCard {
  std::string currency;  ///< ISO 4217, three upper-case letters
  std::string cpu_per_hour;
  std::string memory_gib_per_hour;
  std::string local_disk_gib_per_hour;
  std::optional<std::string> replicated_standard_disk_gib_per_hour;
  std::optional<std::string> replicated_performance_disk_gib_per_hour;
  CORVEL_DESCRIBED;

  /// The first rule the card breaks, in field order: the currency, then each rate's grammar and
  /// its digit counts (12 integer, 6 fractional).
  Result<> validate() const;
};

/// The free-form shapes a silo will place: a ladder of vCPU counts, each with a memory window in
/// GiB, and a boot disk between `disk_gib_min` and the memory times `disk_gib_per_memory_gib`,
/// never above 16 TiB.
struct FreeFormLimits {
  static constexpr size_t MOST_TIERS = 32;
  static constexpr uint32_t MOST_CPU = 1024;
  static constexpr uint32_t MOST_MEMORY_GIB = 65536;
  static constexpr uint32_t MOST_DISK_PER_MEMORY = 1024;
  static constexpr uint64_t DISK_CEILING_GIB = 16384;

  std::vector<CpuTier> cpu_tiers;  ///< ascending by `cpu`
  uint32_t disk_gib_min = 0;
  uint32_t disk_gib_per_memory_gib = 0;
  CORVEL_DESCRIBED;

  /// The first rule the limits break.
  Result<> validate() const;

  /// Whether a free-form create of this shape fits; the refusal of its first failing step. It
  /// allocates only when it refuses.
  Result<> check(uint32_t cpu, uint64_t memory_bytes, std::optional<uint64_t> requested_disk_bytes,
                 uint64_t resolved_disk_bytes) const;
};

/// Five tiers from 1 to 16 vCPUs, boot disks from 50 GiB at 75 GiB per GiB of memory.
FreeFormLimits default_free_form_limits();

/// What a silo's tenants may create. A silo without a stored policy has `default`; an empty
/// object is malformed, never a reset, since `instance_sizing` is required.
struct SiloProvisioningPolicy {
  InstanceSizingMode instance_sizing = InstanceSizingMode::PackageOrFreeForm;
  std::optional<FreeFormLimits> free_form_limits = default_free_form_limits();  ///< none: no limits
  std::optional<SiloRateCard> rate_card;
  StorageClassPolicy storage_classes;
  CORVEL_DESCRIBED;

  /// Either sizing form, the default ladder, no prices, local disks with three copies.
  static SiloProvisioningPolicy default_policy() { return {}; }
};

}  // namespace corvel::store
