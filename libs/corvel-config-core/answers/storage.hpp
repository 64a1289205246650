// How a machine's disks are to be laid out. Disks are named by serial number, WWN or device name,
// or chosen by what they are when the plan is made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-record/described.hpp"

namespace corvel::config {

enum class PoolLayout { Mirror, Raidz1, Raidz2, Raidz3, Stripe, Unknown };
CORVEL_DESCRIBED_ENUM(PoolLayout);

/// The fewest disks of which a vdev of this kind can be made.
size_t minimum_disks(PoolLayout layout);

struct Bound {
  std::optional<uint64_t> gte;
  std::optional<uint64_t> lte;

  /// Whether `value` lies within the bound, whose ends count in multiples of `unit`.
  bool admits(uint64_t value, uint64_t unit) const;

  CORVEL_DESCRIBED;
};

struct DiskSelector {
  std::optional<Bound> size_gb;
  std::optional<std::string> bus;
  std::optional<bool> ssd;
  std::optional<std::string> vendor;
  std::optional<std::string> product;
  std::optional<uint32_t> count;
  CORVEL_DESCRIBED;
};

struct VdevSpec {
  PoolLayout kind = PoolLayout::Mirror;
  std::vector<std::string> disks;
  CORVEL_DESCRIBED;
};

struct BootPoolSpec {
  std::vector<VdevSpec> vdevs;
  CORVEL_DESCRIBED;
};

struct StorageSpec {
  std::optional<PoolLayout> layout;
  std::optional<uint32_t> spares;
  std::vector<VdevSpec> vdevs;
  std::vector<std::string> spare_disks;
  std::optional<DiskSelector> select;
  std::optional<BootPoolSpec> boot;
  bool bootable = false;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::config
