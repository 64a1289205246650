/*
 * Checks a keyword against the number of storage disks, settles width and spare count, and cuts
 * the disks into vdevs. `realize` sends each keyword to its own rules; the mirror and raidz rules
 * share `build_vdevs`, which does the cutting and sums the capacity. The storage list must arrive
 * in ascending order, since the cutting takes the first disk of a vdev as its smallest and the end
 * of the list as spares.
 */
#include "corveld-disk-layout/realize.hpp"

#include <algorithm>

#include "corvel-base/number.hpp"
#include "corveld-disk-layout/layout_error.hpp"

namespace corveld_disk_layout::realize {
namespace {

using corvel::Result;

/// The keyword as the width and spare messages spell it.
std::string_view message_name(LayoutKind layout) {
  return layout == LayoutKind::Raidz1 ? "raidz" : corvel::record::wire_name(layout);
}

ProposedLayout proposed(LayoutKind layout, size_t width, size_t spares, VdevPlan plan,
                        std::vector<std::string> cache) {
  return {.layout = layout,
          .width = static_cast<uint32_t>(width),
          .spares = static_cast<uint32_t>(spares),
          .storage_disks = std::move(plan.storage),
          .spare_disks = std::move(plan.spares),
          .cache_disks = std::move(cache),
          .slog_disks = {},
          .capacity_bytes = plan.capacity};
}

// Uses the first disk, the smallest of the group, and reads it without a check, so the list must
// not be empty. Further storage disks appear in no list of the result.
ProposedLayout single(std::vector<DiskEntry> storage, std::vector<std::string> cache) {
  return {.layout = LayoutKind::Single,
          .width = 1,
          .spares = 0,
          .storage_disks = {storage.front().name},
          .cache_disks = std::move(cache),
          .capacity_bytes = storage.front().bytes};
}

Result<ProposedLayout> mirror(std::vector<DiskEntry> storage, std::optional<uint32_t> fixed_spares,
                              std::optional<uint32_t> fixed_width, std::vector<std::string> cache) {
  const size_t n = storage.size();
  if (n < 2) return layout_error(LayoutError::MirrorTooFewDisks{});

  size_t width = 2, spares = 0;
  if (!fixed_width) {
    if (!fixed_spares) {
      if (n != 2 && n != 4) {
        // One spare for every 16 disks begun, plus one if the rest is odd: 7 disks give c = 1 and
        // 6 left, so 1 spare; 8 give c = 1 and 7 left, so 2 spares.
        const size_t c = (n + 15) / 16;
        spares = c + (n - c) % 2;  // so that the data disks come out even
      }
    } else {
      spares = *fixed_spares;
      if (spares > corvel::saturating_sub<size_t>(n, 2)) {
        return layout_error(LayoutError::InvalidSpares{*fixed_spares, n});
      }
    }
  } else {
    width = *fixed_width;
    if (!fixed_spares) {
      // A width of 0 has to be refused here, before the remainder below divides by it.
      if (width < 2 || width > n) {
        return layout_error(LayoutError::InvalidMirrorWidth{*fixed_width, n});
      }
      spares = n % width;
    } else {
      spares = *fixed_spares;
      // This keeps `n - spares` from wrapping below zero in the unsigned arithmetic that follows.
      if (spares >= n) return layout_error(LayoutError::InvalidSpares{*fixed_spares, n});
      if (width < 2 || width > n - spares) {
        return layout_error(LayoutError::InvalidMirrorWidth{*fixed_width, n - spares});
      }
    }
  }

  // The disks of a mirror hold the same data, so a vdev adds one disk's worth of capacity.
  auto plan = build_vdevs(storage, width, spares, fixed_width.has_value(), 1);
  if (plan.smallest_vdev < 2) {
    return layout_error(LayoutError::ShortVdev{"mirror", 2, n, spares, width, plan.smallest_vdev});
  }
  return proposed(LayoutKind::Mirror, width, spares, std::move(plan), std::move(cache));
}

/// The smallest width in the range that divides the data disks.
std::optional<size_t> dividing_width(size_t data_disks, size_t min_width, size_t max_width) {
  for (size_t width = min_width; width <= max_width; ++width) {
    if (data_disks % width == 0) return width;
  }
  return std::nullopt;
}

}  // namespace

Result<ProposedLayout> realize(LayoutKind layout, std::vector<DiskEntry> storage,
                               std::optional<uint32_t> spares, std::optional<uint32_t> width,
                               std::vector<std::string> cache) {
  const size_t n = storage.size();
  switch (layout) {
    case LayoutKind::Single:
      if (spares.value_or(0) != 0) return layout_error(LayoutError::SingleWithSpares{});
      return single(std::move(storage), std::move(cache));
    case LayoutKind::Mirror:
      return mirror(std::move(storage), spares, width, std::move(cache));
    case LayoutKind::Raidz1:
      return raidz_common(layout, 1, 3, 6, 7, std::move(storage), spares, width, std::move(cache));
    case LayoutKind::Raidz2: {
      // With 5 or 6 disks the range shrinks to exactly n, which allows one vdev over all disks;
      // the usual minimum of 7 would refuse them.
      const bool narrow = n == 5 || n == 6;
      return raidz_common(layout, 2, narrow ? n : 7, narrow ? n : 12, 12, std::move(storage),
                          spares, width, std::move(cache));
    }
    case LayoutKind::Raidz3: {
      const bool narrow = n == 7 || n == 8;
      return raidz_common(layout, 3, narrow ? n : 9, narrow ? n : 20, 15, std::move(storage),
                          spares, width, std::move(cache));
    }
  }
  std::unreachable();
}

Result<ProposedLayout> raidz_common(LayoutKind layout, uint32_t parity, size_t min_width,
                                    size_t max_width, size_t spare_divisor,
                                    std::vector<DiskEntry> storage,
                                    std::optional<uint32_t> fixed_spares,
                                    std::optional<uint32_t> fixed_width,
                                    std::vector<std::string> cache) {
  const size_t n = storage.size();
  const auto name = message_name(layout);

  size_t spares = std::min<size_t>(n / spare_divisor, 2);
  if (fixed_spares) {
    spares = *fixed_spares;
    if (spares >= n) return layout_error(LayoutError::InvalidSpares{*fixed_spares, n});
  }

  size_t width = 0;
  if (fixed_width) {
    width = *fixed_width;
    // Only the minimum and the disk count bind a fixed width; `max_width` merely appears in the
    // message, so 14 disks accept a raidz2 width of 14.
    if (width < min_width || width > n) {
      return layout_error(
          LayoutError::InvalidRaidzWidth{*fixed_width, name, n, min_width, max_width});
    }
    if (fixed_spares && n - spares < width) {
      return layout_error(LayoutError::InvalidWidthForSpares{*fixed_width, name, *fixed_spares});
    }
    if (!fixed_spares) spares = n % width;
  } else {
    // Each round gives up one more disk as a spare until some width divides the rest: 8 disks for
    // raidz1 start with 1 spare, and no width from 3 to 6 divides 7; with 2 spares, 6 gives width
    // 3. The first check ends the search and keeps the subtraction from wrapping.
    while (true) {
      if (n - spares < min_width) return layout_error(LayoutError::NoLayout{name, n});
      if (auto found = dividing_width(n - spares, min_width, max_width)) {
        width = *found;
        break;
      }
      if (fixed_spares) {
        return layout_error(LayoutError::NoLayoutWithSpares{name, n, *fixed_spares});
      }
      ++spares;
    }
  }

  auto plan = build_vdevs(storage, width, spares, fixed_width.has_value(), width - parity);
  if (plan.smallest_vdev <= parity) {
    return layout_error(LayoutError::ShortVdev{corvel::record::wire_name(layout), parity + 1, n,
                                               spares, width, plan.smallest_vdev});
  }
  return proposed(layout, width, spares, std::move(plan), std::move(cache));
}

VdevPlan build_vdevs(const std::vector<DiskEntry>& storage, size_t width, size_t spares,
                     bool fixed_width, uint64_t data_disks) {
  VdevPlan plan;
  size_t end = storage.size();
  if (spares > 0 && spares <= storage.size()) {
    end -= spares;
    for (size_t i = end; i < storage.size(); ++i) plan.spares.push_back(storage[i].name);
  }

  // A step of 0 would never advance the loop.
  const size_t step = std::max<size_t>(width, 1);
  std::optional<size_t> smallest;
  for (size_t next = 0; next < end;) {
    // `storage[next]` is the smallest member because of the ascending order: 960, 1000 and 1000 GB
    // with 2 data disks add 1,920 GB.
    plan.capacity = corvel::saturating_add(plan.capacity,
                                           corvel::saturating_mul(storage[next].bytes, data_disks));
    const size_t members = std::min(step, end - next);
    for (size_t i = next; i < next + members; ++i) plan.storage.push_back(storage[i].name);
    smallest = std::min(smallest.value_or(members), members);
    next += members;
    // A short tail is dropped once a vdev has been cut. With an automatic width it becomes a vdev
    // of its own, as with 5 mirrored disks and 0 spares, where `smallest_vdev` comes out as 1 and
    // the caller refuses.
    if (fixed_width && end - next < step) break;
  }
  plan.smallest_vdev = smallest.value_or(0);
  return plan;
}

}  // namespace corveld_disk_layout::realize
