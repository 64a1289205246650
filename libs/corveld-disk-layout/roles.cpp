/*
 * Sorts disks into roles by size. `assign_roles` puts each disk in a bucket by its size class and
 * merges buckets whose classes lie close together; `finish_roles` orders what remains, makes the
 * group with the largest disks the storage and lists the others as cache. Disks of class 0 drop
 * out on the way.
 */
#include "corveld-disk-layout/roles.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"

namespace corveld_disk_layout::roles {
namespace {

uint64_t to_u64_saturating(double value) {
  // Written as a negation so that NaN also gives 0; casting NaN, or a value of 2^64 and up, would
  // be undefined.
  if (!(value > 0)) return 0;
  if (value >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(value);
}

// The tolerance is 5% of `b`, so order matters: 950 is near 1000, but 1000 is not near 950. The
// merge loop tries pairs in both orders, and it has no class 0 to divide by.
bool near(uint64_t a, uint64_t b) {
  return std::abs(static_cast<double>(a) - static_cast<double>(b)) / static_cast<double>(b) <= 0.05;
}

}  // namespace

uint64_t bytes_of(const DiskInfo& disk) {
  return corvel::saturating_mul<uint64_t>(disk.size_gb, 1'000'000'000);
}

std::vector<DiskInfo> apply_exclude(const std::vector<DiskInfo>& disks,
                                    const std::vector<std::string>& exclude) {
  std::vector<std::string_view> pieces;
  for (const auto& entry : exclude)
    std::ranges::copy(corvel::split(entry, ","), std::back_inserter(pieces));

  std::vector<DiskInfo> kept;
  for (const auto& disk : disks) {
    const bool named = std::ranges::any_of(pieces, [&](std::string_view piece) {
      return corvel::equals_ignoring_ascii_case(piece, disk.name);
    });
    if (!named) kept.push_back(disk);
  }
  return kept;
}

uint64_t size_class(uint64_t bytes) {
  const double mb = static_cast<double>(bytes) / 1'000'000.0;
  if (mb <= 0) return 0;

  // The coarsest granularity that fits well wins, as the node's tool decides it: a score of 0
  // gives way to whatever comes next.
  double best_score = 0;
  std::optional<double> best;
  // For 960,000 MB, 500,000 fits with 1,000,000 at 4.2% off, 80,000 hits exactly with score 0,
  // 4,500 then replaces that with 958,500, and 1,000 hits exactly again: the class is 960.
  for (const double d : {500000.0, 150000.0, 80000.0, 20000.0, 4500.0, 1000.0}) {
    const double q = std::floor((mb + std::floor(d / 2)) / d);
    const double r = q * d;
    if (std::abs(mb - r) / mb > 0.05) continue;
    const double score = (mb - r) * (mb - r) * q * q * q * q;
    if (best_score <= 0 || score < best_score) {
      best_score = score;
      best = r;
    }
  }
  if (best && std::abs(*best - mb) / mb < 0.05) return to_u64_saturating(*best / 1000);
  // Serves sizes that no granularity fits within 5%, such as 400 MB, which rounds to 0.
  return to_u64_saturating(std::round(mb / 1000));
}

Roles assign_roles(const std::vector<DiskInfo>& disks, bool cache) {
  std::vector<Bucket> buckets;
  std::map<uint64_t, size_t> bucket_of;
  for (const auto& disk : disks) {
    const uint64_t bytes = bytes_of(disk);
    const uint64_t size = size_class(bytes);
    if (size == 0) continue;
    DiskEntry entry{disk.name, bytes};
    if (auto found = bucket_of.find(size); found != bucket_of.end()) {
      buckets[found->second].disks.push_back(std::move(entry));
    } else {
      bucket_of.emplace(size, buckets.size());
      buckets.push_back({.disks = {std::move(entry)}, .size_class = size});
    }
  }

  for (size_t i = 0; i < buckets.size(); ++i) {
    for (size_t j = 0; j < buckets.size(); ++j) {
      if (i == j || !buckets[i].live || !buckets[j].live) continue;
      if (!near(buckets[i].size_class, buckets[j].size_class)) continue;
      // On equal counts `j` absorbs. The absorber keeps its own class for later comparisons, and
      // the emptied bucket stays in place so that the loop indexes hold.
      const bool i_absorbs = buckets[i].disks.size() > buckets[j].disks.size();
      auto& absorber = buckets[i_absorbs ? i : j];
      auto& absorbed = buckets[i_absorbs ? j : i];
      std::ranges::move(absorbed.disks, std::back_inserter(absorber.disks));
      absorbed.disks.clear();
      absorbed.live = false;
    }
  }
  return finish_roles(std::move(buckets), cache);
}

Roles finish_roles(std::vector<Bucket> buckets, bool cache) {
  std::vector<std::vector<DiskEntry>> groups;
  for (auto& bucket : buckets) {
    if (!bucket.live || bucket.disks.empty()) continue;
    std::ranges::sort(bucket.disks, [](const DiskEntry& a, const DiskEntry& b) {
      return std::tie(a.bytes, a.name) < std::tie(b.bytes, b.name);
    });
    groups.push_back(std::move(bucket.disks));
  }
  if (groups.empty()) return {};

  // Ranks groups by their smallest disk, not by how many they hold: two 4000 GB disks store and
  // six 480 GB disks cache.
  std::ranges::stable_sort(groups, {}, [](const auto& group) { return group.front().bytes; });
  Roles roles{.storage = std::move(groups.back())};
  groups.pop_back();
  if (cache) {
    for (const auto& group : groups) {
      for (const auto& disk : group) roles.cache.push_back(disk.name);
    }
  }
  return roles;
}

}  // namespace corveld_disk_layout::roles
