/*
 * Estimates what planned vdevs will hold and survive, and warns when one vdev combines unlike
 * disks. pool_capacity looks up the disk sizes, adds up the vdevs and takes the lowest redundancy
 * among them, while warn_mixed_disks examines a single vdev. Both work from device names matched
 * against the disk facts and share no state. Sums and products saturate instead of wrapping
 * around.
 */
#include "corvel-config-core/resolve/capacity.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-config-core/codes.hpp"
#include "corvel-config-core/resolve/disks.hpp"

namespace corvel::config {
namespace {

using DiskSizes = std::map<std::string_view, uint64_t>;

/// How many of the vdev's disks hold redundancy instead of data; nothing for a stripe.
std::optional<uint32_t> redundant_disks(const PlannedVdev& vdev) {
  // A mirror of three disks gives 2. Saturation keeps an empty mirror at 0.
  if (vdev.kind == "mirror") return saturating_sub<size_t>(vdev.devices.size(), 1);
  // The parity is the number after the prefix, so "raidz2" gives 2.
  if (auto parity = strip_prefix(vdev.kind, "raidz")) return parse_int<uint32_t>(*parity).ok();
  return std::nullopt;
}

std::optional<uint64_t> vdev_bytes(const PlannedVdev& vdev, const DiskSizes& known) {
  std::vector<uint64_t> sizes;
  for (const auto& device : vdev.devices) {
    if (!known.contains(device)) return std::nullopt;
    sizes.push_back(known.at(device));
  }

  auto redundant = redundant_disks(vdev);
  if (!redundant) {
    // A stripe keeps data on all its disks, so 4 TB and 2 TB give 6 TB. The 64-bit start value
    // sets the width of the sum.
    return std::accumulate(sizes.begin(), sizes.end(), uint64_t{0}, saturating_add<uint64_t>);
  }
  // ranges::min must not be given an empty range, so this check has to come first.
  if (sizes.empty()) return std::nullopt;
  // Each member counts as much as the smallest one: raidz2 over six disks of 4 TB gives 4 × (6 −
  // 2) = 16 TB.
  return saturating_mul(std::ranges::min(sizes),
                        saturating_sub<uint64_t>(sizes.size(), *redundant));
}

long long nearest_gb(uint64_t bytes) {
  return std::llround(static_cast<double>(bytes) / BYTES_PER_GB);
}

std::vector<std::string> mixtures_in(const PlannedVdev& vdev, const Facts& facts) {
  std::set<std::string_view> buses;
  std::set<bool> media;
  std::set<uint64_t> sizes;
  for (const auto& device : vdev.devices) {
    const DiskFact* disk = facts.disk(device);
    // Missing facts never make a mixture; two different reported values are needed.
    if (!disk) continue;
    if (disk->bus) buses.insert(*disk->bus);
    if (disk->ssd) media.insert(*disk->ssd);
    if (disk->size_bytes) sizes.insert(*disk->size_bytes);
  }

  std::vector<std::string> mixtures;
  if (buses.size() > 1) mixtures.push_back(fmt::format("buses {}", join(buses, " and ")));
  if (media.size() > 1) mixtures.push_back("SSD and HDD");
  if (sizes.empty()) return mixtures;

  uint64_t smallest = *sizes.begin();
  uint64_t largest = *sizes.rbegin();
  // With 1000 GB as the smallest, a tenth is 100 GB: 1100 GB still passes and 1101 GB is reported.
  // The set is sorted, so its ends are the extremes.
  if (smallest > 0 && largest - smallest > smallest / 10) {
    mixtures.push_back(
        fmt::format("sizes {} GB and {} GB", nearest_gb(smallest), nearest_gb(largest)));
  }
  return mixtures;
}

}  // namespace

PoolCapacity pool_capacity(const std::vector<PlannedVdev>& vdevs,
                           const std::vector<DiskFact>& disks) {
  // Without this return, an empty pool would claim to survive UINT32_MAX failures.
  if (vdevs.empty()) return {};

  DiskSizes sizes;
  for (const auto& disk : disks) {
    if (disk.size_bytes) sizes[disk.device] = *disk.size_bytes;
  }

  std::optional<uint64_t> total = 0;
  uint32_t tolerated = UINT32_MAX;
  for (const auto& vdev : vdevs) {
    auto bytes = vdev_bytes(vdev, sizes);
    // Once unset, the total stays unset, whatever the later vdevs give.
    total = total && bytes ? std::optional(saturating_add(*total, *bytes)) : std::nullopt;
    // A stripe counts as 0, so a single stripe vdev brings the whole pool down to 0.
    tolerated = std::min(tolerated, redundant_disks(vdev).value_or(0));
  }
  return {total, tolerated};
}

void warn_mixed_disks(const PlannedVdev& vdev, const Facts& facts, const Pointer& path,
                      std::string_view label, Findings& findings) {
  if (vdev.kind == "stripe") return;

  auto mixtures = mixtures_in(vdev, facts);
  if (mixtures.empty()) return;
  findings.add(
      codes::RESOLVE_VDEV_MIXED_DISKS, path,
      "{} {} mixes {}; it runs at its smallest, slowest member. Use {} to group like disks",
      vdev.kind, join(vdev.devices, " + "), join(mixtures, ", "), label);
}

}  // namespace corvel::config
