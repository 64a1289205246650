/*
 * Recommends a pool layout and estimates its usable capacity. The disks are first grouped into
 * vdevs, by width or as one vdev of the chosen layout; then the redundancy of each vdev is taken
 * off and the rest scaled by the usable share. The rationale for an automatic choice follows the
 * same grouping, so its cases must change together with `auto_vdevs`.
 */
#include "corvel-config-tui/model/zfs.hpp"

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"

namespace corvel::config::tui::zfs {
namespace {

/// What is left of the raw capacity after the file system's own needs.
constexpr double USABLE_SHARE = 0.93;

// The most disks that a vdev gets when the pool is split.
constexpr uint32_t WIDEST_SPLIT_VDEV = 8;

/// The disks of a vdev that hold no data of their own, and so the failures that it survives.
uint32_t redundant_disks(PoolLayout layout, uint32_t width) {
  switch (layout) {
    case PoolLayout::Mirror:
      return width - 1;
    case PoolLayout::Raidz1:
      return 1;
    case PoolLayout::Raidz2:
      return 2;
    case PoolLayout::Raidz3:
      return 3;
    default:
      // A stripe has no redundancy, and a layout not listed here is treated the same.
      return 0;
  }
}

std::string rationale_for(uint32_t disks, Vdevs vdevs) {
  if (disks == 0) return "";
  if (disks == 1) return "A single disk has no redundancy. Fine for a throwaway PoC only.";
  if (disks == 2) return "Two disks mirror cleanly: full redundancy, best random IOPS.";
  if (vdevs.layout == PoolLayout::Raidz1) {
    return fmt::format("{} disks → RAIDZ1 keeps one disk of parity — a good trade at this width.",
                       disks);
  }
  // From here on the layout is RAIDZ2, as the smaller counts were handled above.
  if (vdevs.count == 1) {
    return fmt::format(
        "{} disks → RAIDZ2 tolerates two simultaneous failures — the right default once a vdev "
        "gets wide.",
        disks);
  }
  return fmt::format(
      "{} disks split into {} RAIDZ2 vdevs — keeps rebuild times and failure domains sane.", disks,
      vdevs.count);
}

}  // namespace

std::string Recommendation::summary() const {
  return fmt::format("{} · usable ≈ {:.1f} TB/node · tolerates {} disk failure(s)",
                     text_or(layout, "—"), usable_gb / 1000, tolerates);
}

Vdevs auto_vdevs(uint32_t disks) {
  if (disks <= 1) return {disks, PoolLayout::Stripe};
  if (disks == 2) return {1, PoolLayout::Mirror};
  if (disks <= 5) return {1, PoolLayout::Raidz1};
  if (disks <= 11) return {1, PoolLayout::Raidz2};
  // Division rounded up: 12 disks make 2 vdevs, 16 still make 2, and 17 make 3.
  return {(disks - 1) / WIDEST_SPLIT_VDEV + 1, PoolLayout::Raidz2};
}

Recommendation recommend(uint32_t disks, std::optional<PoolLayout> chosen, double disk_gb) {
  Vdevs vdevs = chosen ? Vdevs{1, *chosen} : auto_vdevs(disks);
  auto rationale = chosen ? fmt::format("Manual override — {} across all {} disks.", *chosen, disks)
                          : rationale_for(disks, vdevs);
  // Must come before the arithmetic below: without disks the automatic count is 0, which would
  // divide by zero, and a mirror's width minus one would wrap.
  if (disks == 0) return {.rationale = rationale};

  // Redundancy is per vdev, and so is the tolerance reported below, however many vdevs there are.
  uint32_t redundant = redundant_disks(vdevs.layout, disks / vdevs.count);
  // With 12 disks of 2000 GB, 2 vdevs give up 2 each, leaving 8 × 2000 × 0.93 = 14880 GB.
  // Saturation covers a chosen layout wider than the disks: RAIDZ3 on 2 disks leaves 0.
  uint32_t data_disks = saturating_sub(disks, redundant * vdevs.count);
  return {.disks = disks,
          .vdevs = vdevs.count,
          .layout = vdevs.layout,
          .usable_gb = data_disks == 0 ? 0 : data_disks * disk_gb * USABLE_SHARE,
          .tolerates = redundant,
          .rationale = rationale};
}

}  // namespace corvel::config::tui::zfs
