/*
 * Turns a list of disks into a proposed pool. Both entry points end in `compute`, which splits the
 * disks into storage and cache, checks the spares, settles the keyword and hands the storage group
 * to `realize`. A refusal at one step ends the run, so the later steps can count on a storage
 * group with at least one disk.
 */
#include "corveld-disk-layout/layout.hpp"

#include "corveld-disk-layout/heuristic.hpp"
#include "corveld-disk-layout/layout_error.hpp"
#include "corveld-disk-layout/realize.hpp"
#include "corveld-disk-layout/roles.hpp"

namespace corveld_disk_layout {
namespace {

/// The keyword of the small tables, or of the heuristic beyond them.
LayoutKind pick(const std::vector<roles::DiskEntry>& storage, std::optional<uint32_t> spares,
                std::optional<uint32_t> width) {
  const size_t n = storage.size();
  // With a fixed spare count the choice goes by the disks left over: 7 disks with 2 spares leave 5
  // and give Raidz1, while 5 disks with automatic spares give Raidz2.
  if (spares) {
    const size_t data = n - std::min<size_t>(*spares, n);
    if (data == 1) return LayoutKind::Single;
    if (data == 2) return LayoutKind::Mirror;
    if (data >= 3 && data <= 6) return LayoutKind::Raidz1;
  } else {
    if (n == 1) return LayoutKind::Single;
    if (n == 2) return LayoutKind::Mirror;
    if (n == 3 || n == 4) return LayoutKind::Raidz1;
    if (n == 5 || n == 6) return LayoutKind::Raidz2;
  }
  return heuristic::complex_layout(storage.front().bytes, n, spares.has_value(), width);
}

}  // namespace

corvel::Result<ProposedLayout> propose(const std::vector<DiskInfo>& disks) {
  return compute(disks, std::nullopt, std::nullopt, true, std::nullopt);
}

corvel::Result<ProposedLayout> validate(const std::vector<DiskInfo>& disks,
                                        const DiskLayoutChoice& choice) {
  if (choice.width && *choice.width < 2) {
    return layout_error(LayoutError::InvalidWidth{*choice.width});
  }
  return compute(roles::apply_exclude(disks, choice.exclude), choice.layout, choice.spares,
                 choice.cache, choice.width);
}

corvel::Result<ProposedLayout> compute(const std::vector<DiskInfo>& disks,
                                       std::optional<LayoutKind> layout,
                                       std::optional<uint32_t> spares, bool cache,
                                       std::optional<uint32_t> width) {
  auto roles = roles::assign_roles(disks, cache);
  if (roles.storage.empty()) return layout_error(LayoutError::NoStorage{});
  TRY(heuristic::is_valid(roles.storage.size(), spares));

  // `value_or` evaluates `pick` even when a keyword is given, so the empty check above must come
  // first: `pick` may read the front disk.
  const LayoutKind keyword = layout.value_or(pick(roles.storage, spares, width));
  return realize::realize(keyword, std::move(roles.storage), spares, width, std::move(roles.cache));
}

}  // namespace corveld_disk_layout
