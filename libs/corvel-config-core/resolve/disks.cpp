/*
 * Turns the disks a document asks for into planned vdevs, with a finding for each request that
 * cannot be met. NamedDisks resolves names and remembers the devices it has given out;
 * close_boot_pool must be called after the boot pool's names and before those of the zones pool.
 * new_pool instead filters the usable disks through the selector, sets spares aside and lays out
 * the rest. Both ways refuse unusable disks and those of the boot pool.
 */
#include "corvel-config-core/resolve/disks.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-core/codes.hpp"

namespace corvel::config {
namespace {

using Devices = std::vector<std::string>;

bool text_matches(const std::optional<std::string>& reported,
                  const std::optional<std::string>& wanted) {
  // An unset wish matches anything, but a wish for a value the disk does not report fails.
  return !wanted || (reported && equals_ignoring_ascii_case(trim(*reported), trim(*wanted)));
}

/// In the order of their device names.
Devices usable_disks(const Facts& facts, const DeviceSet& boot_devices,
                     const DiskSelector& selector) {
  Devices devices;
  for (const auto& disk : facts.disks) {
    if (!disk.is_usable() || boot_devices.contains(disk.device)) continue;
    if (disk_matches(disk, selector)) devices.push_back(disk.device);
  }
  // Makes the choice independent of the order of the facts. select_disks also relies on it, since
  // set_difference needs sorted input. The order is that of plain strings: sda, sdaa, sdb.
  std::ranges::sort(devices);
  return devices;
}

std::optional<Devices> select_disks(const Devices& usable, Devices matching,
                                    std::optional<uint32_t> count, const Pointer& path,
                                    Findings& findings) {
  if (matching.empty()) {
    findings.add(codes::RESOLVE_DISK_SELECTOR_NONE, path,
                 "no usable disk matches the selector ({} usable)", usable.size());
    return std::nullopt;
  }
  if (count && matching.size() < *count) {
    findings.add(codes::RESOLVE_INSUFFICIENT_DISKS, path / "count",
                 "count is {} but only {} usable disk(s) match: {}", *count, matching.size(),
                 join(matching, ", "));
    return std::nullopt;
  }
  // Keeps the first disks by name: a count of 2 over sda, sdb, sdc and sdd takes sda and sdb. A
  // shortened sorted list is still sorted, as set_difference needs below.
  if (count) matching.resize(*count);

  Devices unused;
  // Taken from all usable disks, so the finding also lists those that the selector did not match.
  std::ranges::set_difference(usable, matching, std::back_inserter(unused));
  if (!unused.empty()) {
    findings.add(codes::RESOLVE_DISKS_UNUSED, path,
                 "{} disk(s) not selected and left untouched: {}", unused.size(),
                 join(unused, ", "));
  }
  return matching;
}

std::vector<PlannedVdev> lay_out(PoolLayout layout, const Devices& disks, const Pointer& path,
                                 Findings& findings) {
  if (layout == PoolLayout::Unknown) layout = PoolLayout::Stripe;
  std::string kind(wire_name(layout));
  // Layouts other than mirror put all the disks into one vdev.
  if (layout != PoolLayout::Mirror) return {{kind, disks}};

  std::vector<PlannedVdev> mirrors;
  // Pairs neighbours, so five disks give two mirrors and leave the fifth for the finding below.
  // Writing i + 1 on the left avoids subtracting from a size of zero.
  for (size_t i = 0; i + 1 < disks.size(); i += 2)
    mirrors.push_back({kind, {disks[i], disks[i + 1]}});
  if (disks.size() % 2 == 1) {
    findings.add(codes::RESOLVE_DISKS_UNUSED, path,
                 "odd disk out: {} is neither vdev member nor spare", disks.back());
  }
  return mirrors;
}

}  // namespace

// The disks are tried in the order of the facts, so an earlier disk with this serial wins over a
// later one with this device name. The pointer leads into facts.disks and lasts as long as that
// list is unchanged.
const DiskFact* find_named_disk(const Facts& facts, std::string_view name) {
  for (const auto& disk : facts.disks) {
    if (disk.device == name || disk.serial == name) return &disk;
    if (disk.wwn && equals_ignoring_ascii_case(*disk.wwn, name)) return &disk;
  }
  return nullptr;
}

bool disk_matches(const DiskFact& disk, const DiskSelector& selector) {
  if (selector.size_gb) {
    // A disk of unknown size fails any size predicate.
    if (!disk.size_bytes || !selector.size_gb->admits(*disk.size_bytes, BYTES_PER_GB)) return false;
  }
  // Both sides are optional, so a disk that does not say whether it is an SSD differs from either
  // wish.
  if (selector.ssd && selector.ssd != disk.ssd) return false;
  return text_matches(disk.bus, selector.bus) && text_matches(disk.vendor, selector.vendor) &&
         text_matches(disk.product, selector.product);
}

std::optional<std::string> NamedDisks::resolve(const std::string& name, const Pointer& path) {
  const DiskFact* disk = find_named_disk(facts_, name);
  if (!disk) {
    findings_.add(codes::RESOLVE_DISK_UNKNOWN, path,
                  "no disk on this machine has the serial, WWN, or device name {}", quote(name));
  } else if (!disk->is_usable()) {
    findings_.add(codes::RESOLVE_DISK_UNUSABLE, path,
                  "{} ({}) is the boot media, removable, or already in a pool", quote(name),
                  disk->device);
  } else if (boot_devices_.contains(disk->device)) {
    findings_.add(
        codes::RESOLVE_BOOT_DISK_SHARED, path,
        "{} names {}, which the boot pool uses; the boot pool and zones never share a disk",
        quote(name), disk->device);
  } else if (!named_.insert(disk->device).second) {
    // The set holds devices, not names, so a disk given once by serial and once by device name is
    // caught here. The insertion comes last, so a disk refused above is never recorded.
    findings_.add(codes::RESOLVE_DISK_DUPLICATE, path, "{} names {}, which is already named",
                  quote(name), disk->device);
  } else {
    return disk->device;
  }
  return std::nullopt;
}

Devices NamedDisks::devices(const std::vector<std::string>& names, const Pointer& path) {
  Devices resolved;
  for (size_t i = 0; i < names.size(); ++i) {
    // The index is that of the declared list, so findings point at the right name even after
    // earlier ones were dropped.
    if (auto device = resolve(names[i], path / i)) resolved.push_back(std::move(*device));
  }
  return resolved;
}

std::vector<PlannedVdev> NamedDisks::vdevs(const std::vector<VdevSpec>& specs,
                                           const Pointer& path) {
  std::vector<PlannedVdev> planned;
  for (size_t i = 0; i < specs.size(); ++i) {
    const auto& [kind, names] = specs[i];
    // Added even when some of its disks were refused, so planned and declared vdevs keep the same
    // positions.
    planned.push_back({std::string(wire_name(kind)), devices(names, path / i / "disks")});

    // Counts the names as declared, not the devices resolved: a mirror of two names with one
    // unknown gets the finding for that name and none about too few disks.
    if (names.size() < minimum_disks(kind)) {
      findings_.add(codes::RESOLVE_INSUFFICIENT_DISKS, path / i,
                    "a {} vdev needs at least {} disks; {} named", kind, minimum_disks(kind),
                    names.size());
    }
  }
  return planned;
}

void NamedDisks::close_boot_pool() {
  // Emptying named_ makes a zones disk that is also a boot disk fail as shared, not as a
  // duplicate. A second call would replace the boot devices with whatever was named since the
  // first.
  boot_devices_ = std::exchange(named_, {});
}

PoolProposal new_pool(const StorageSpec& storage, const Facts& facts, const DeviceSet& boot_devices,
                      const Pointer& path, Findings& findings) {
  Devices disks = usable_disks(facts, boot_devices, DiskSelector{});
  if (storage.select) {
    auto chosen = select_disks(disks, usable_disks(facts, boot_devices, *storage.select),
                               storage.select->count, path / "select", findings);
    // select_disks has already added the finding that explains the empty proposal.
    if (!chosen) return {};
    disks = std::move(*chosen);
  }

  // The cap keeps the iterator arithmetic below within the list when more spares are asked for
  // than there are disks.
  size_t spare_count = std::min<size_t>(storage.spares.value_or(0), disks.size());
  // Spares come from the end of the list: of sda to sde with one spare, sde is set aside and four
  // disks go to the layout. They must be copied before the resize drops them.
  PoolProposal proposal{.spares = Devices(disks.end() - spare_count, disks.end())};
  disks.resize(disks.size() - spare_count);

  // The layout must be set; it is read without a check.
  PoolLayout layout = *storage.layout;
  if (disks.size() < minimum_disks(layout)) {
    findings.add(codes::RESOLVE_INSUFFICIENT_DISKS, path / "layout",
                 "layout {} needs at least {} usable disks; {} available after {} spare(s)", layout,
                 minimum_disks(layout), disks.size(), spare_count);
  } else {
    proposal.vdevs = lay_out(layout, disks, path / "layout", findings);
  }
  return proposal;
}

}  // namespace corvel::config
