/*
 * Compares a storage declaration with the pool a machine already has, and plans to adopt that pool
 * whatever the comparison shows. adopt_pool builds a short-lived Adoption and calls plan, which
 * runs a check for each declared part it covers. The checks share the facts, the path of the
 * section and the list of findings, and their sole effect is to add findings. Disks are compared
 * by device name, so names from the declaration first go through find_named_disk.
 */
#include "corvel-config-core/resolve/adoption.hpp"

#include <algorithm>
#include <set>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-core/codes.hpp"
#include "corvel-config-core/resolve/disks.hpp"

namespace corvel::config {
namespace {

/// The top-level vdevs of a pool by kind and members, in no particular order.
using VdevTree = std::multiset<std::pair<std::string, DeviceSet>>;

VdevTree tree_of(const PoolFact& pool) {
  VdevTree tree;
  for (const auto& vdev : pool.vdevs) {
    // Sets drop the order of the members and the multiset that of the vdevs, so a mirror of sda
    // and sdb equals one of sdb and sda, while two vdevs of the same kind still count as two.
    tree.emplace(vdev.kind, DeviceSet(vdev.devices.begin(), vdev.devices.end()));
  }
  return tree;
}

/// The declaration as the pool's status would list it; nothing when it names an unknown disk.
std::optional<VdevTree> tree_of(const StorageSpec& storage, const Facts& facts) {
  // Cleared by devices_of on the first name that finds no disk. The tree is still built to its end
  // and then thrown away, since a partial tree could equal the pool's by accident.
  bool all_found = true;
  auto devices_of = [&](const std::vector<std::string>& names) {
    DeviceSet devices;
    for (const auto& name : names) {
      const DiskFact* disk = find_named_disk(facts, name);
      if (disk) devices.insert(disk->device);
      all_found &= disk != nullptr;
    }
    return devices;
  };

  VdevTree tree;
  for (const auto& vdev : storage.vdevs) {
    if (vdev.kind != PoolLayout::Stripe) {
      tree.emplace(wire_name(vdev.kind), devices_of(vdev.disks));
      continue;
    }
    // A stripe has no vdev of its own in the tree: each disk becomes a "disk" entry, so a stripe
    // of three disks gives three entries of one device each.
    for (const auto& name : vdev.disks) tree.emplace("disk", devices_of({name}));
  }
  // All spares together form one entry, so they match a pool whose facts list them as a single
  // vdev of kind "spare".
  if (!storage.spare_disks.empty()) tree.emplace("spare", devices_of(storage.spare_disks));

  if (!all_found) return std::nullopt;
  return tree;
}

// One comparison of a declaration with the incumbent pool. It keeps references to the facts and
// the findings, so both must outlive it.
class Adoption {
 public:
  Adoption(const Facts& facts, Pointer path, Findings& findings)
      : facts_(facts),
        pool_(*facts.pool),
        name_(text_or(pool_.name, ZONES_POOL)),
        path_(std::move(path)),
        findings_(findings) {}

  StoragePlan plan(const StorageSpec& storage) {
    // Added before the checks, so the notice of adoption comes ahead of the differences that
    // follow from it.
    findings_.add(codes::RESOLVE_POOL_ADOPTED, path_,
                  "incumbent pool {} is adopted as-is (adopt-only, D5)", quote(name_));

    if (storage.layout) check_layout(*storage.layout);
    if (!storage.vdevs.empty()) check_named_vdevs(storage);
    if (storage.boot) check_boot_pool(*storage.boot);
    if (storage.bootable) check_bootable();
    if (storage.select) check_selector(*storage.select);
    // The same result with or without differences. The vdevs are not filled in, because adoption
    // builds none.
    return {.action = StorageAction::Adopt, .pool = name_};
  }

 private:
  template <class... Args>
  void differs(std::string_view key, fmt::format_string<Args...> message, Args&&... args) {
    // The key is appended to the section's path, so the finding points at the declared setting
    // that has no effect.
    findings_.add(codes::RESOLVE_POOL_LAYOUT_DIFFERS, path_ / key, message,
                  std::forward<Args>(args)...);
  }

  void check_layout(PoolLayout layout) {
    std::set<std::string_view> kinds;
    for (const auto& vdev : pool_.vdevs) {
      // The pool's facts call a lone disk "disk" where a declaration says stripe, so the kind is
      // translated before the comparison.
      kinds.insert(vdev.kind == "disk" ? wire_name(PoolLayout::Stripe) : vdev.kind);
    }
    // One vdev of the declared kind is enough: a pool of mirrors with a spare vdev agrees with a
    // declared mirror. A pool with no vdevs in its facts gives nothing to compare.
    if (kinds.empty() || kinds.contains(wire_name(layout))) return;

    differs("layout", "declared layout {} differs from the incumbent pool ({})", layout,
            join(kinds, "+"));
  }

  void check_named_vdevs(const StorageSpec& storage) {
    // An empty optional differs from any tree, so an unknown disk name also counts as a
    // difference; check_names then reports which name it was.
    if (tree_of(storage, facts_) != tree_of(pool_)) {
      differs("vdevs", "the named disks are not used: incumbent pool {} is adopted as-is",
              quote(name_));
    }
    check_names(storage.vdevs, path_ / "vdevs");
    check_names(storage.spare_disks, path_ / "spare_disks");
  }

  void check_boot_pool(const BootPoolSpec& boot) {
    std::vector<std::string> names;
    for (const auto& vdev : boot.vdevs)
      names.insert(names.end(), vdev.disks.begin(), vdev.disks.end());

    auto in_boot_pool = [this](const std::string& name) {
      const DiskFact* disk = find_named_disk(facts_, name);
      // A declared boot disk agrees with the machine when it is already in a pool, is boot media,
      // and belongs to some pool other than the incumbent one.
      return disk && disk->pool_member == true && disk->boot_media == true && !holds(disk->device);
    };
    // all_of is true for an empty list, so a boot pool that names no disks has to be caught
    // separately.
    if (names.empty() || !std::ranges::all_of(names, in_boot_pool)) {
      differs("boot", "no boot pool is created: incumbent pool {} is adopted as-is", quote(name_));
    }
    check_names(boot.vdevs, path_ / "boot" / "vdevs");
  }

  void check_bootable() {
    // Three cases: unset means not known, false means known not to boot, and true needs no
    // finding.
    if (!pool_.bootable) {
      differs("bootable",
              "whether {} boots the machine is not known, and it is not made bootable: the "
              "incumbent pool is adopted as-is",
              quote(name_));
    } else if (!*pool_.bootable) {
      differs("bootable",
              "{} does not boot the machine and is not made bootable: the incumbent pool is "
              "adopted as-is",
              quote(name_));
    }
  }

  void check_selector(const DiskSelector& selector) {
    std::vector<std::string_view> undescribed;
    for (const auto& vdev : pool_.vdevs) {
      for (const auto& device : vdev.devices) {
        const DiskFact* disk = facts_.disk(device);
        // A pool member without a disk fact counts as not described. The selector's count plays no
        // part, as disk_matches does not look at it.
        if (!disk || !disk_matches(*disk, selector)) undescribed.push_back(device);
      }
    }
    if (undescribed.empty()) return;

    differs("select",
            "incumbent pool {} is adopted as-is, but the selector does not describe its disks {}",
            quote(name_), join(undescribed, ", "));
  }

  void check_names(const std::vector<VdevSpec>& vdevs, const Pointer& path) {
    // The path leads to the single name: the second disk of the first vdev stands at
    // vdevs/0/disks/1.
    for (size_t i = 0; i < vdevs.size(); ++i) check_names(vdevs[i].disks, path / i / "disks");
  }

  void check_names(const std::vector<std::string>& names, const Pointer& path) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (find_named_disk(facts_, names[i])) continue;
      findings_.add(codes::RESOLVE_DISK_UNKNOWN, path / i,
                    "no disk on this machine has the serial, WWN, or device name {}. Its pool is "
                    "kept, so nothing would be erased, but answers naming disks it lacks were most "
                    "likely written for another machine; check that these are its answers",
                    quote(names[i]));
    }
  }

  // Compares device names exactly, so the pool facts and the disk facts must spell them alike.
  bool holds(const std::string& device) const {
    return std::ranges::any_of(pool_.vdevs, [&](const Vdev& vdev) {
      return std::ranges::count(vdev.devices, device) > 0;
    });
  }

  const Facts& facts_;
  // Must stay declared before name_, whose initializer reads it: members are initialized in the
  // order of declaration.
  const PoolFact& pool_;
  std::string name_;
  Pointer path_;
  Findings& findings_;
};

}  // namespace

StoragePlan adopt_pool(const StorageSpec& storage, const Facts& facts, const Pointer& path,
                       Findings& findings) {
  return Adoption(facts, path, findings).plan(storage);
}

}  // namespace corvel::config
