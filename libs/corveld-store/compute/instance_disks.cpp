/*
 * Turns the disk entries of a create into one boot disk and a list of replicated data disks. The
 * steps build on each other: `tenant_disk_refusal` must see the tenant's own lists, because
 * package entries may carry copies and tiers and `apply_storage_classes` fills them in.
 * `with_package_disks` then adds defaults, `apply_storage_classes` settles classes, and
 * `resolve_instance_disks` splits the result, copying whatever copies and tiers it finds.
 * `boot_disk_backing` finally turns the boot part into a backing.
 */
#include "corveld-store/compute/instance_disks.hpp"

#include <algorithm>

namespace corvel::store {
namespace {

/// The agreement of an entry's class with its type and tier, where both are given.
Result<> check_agreement(const NewDisk& disk, size_t i) {
  // Without a class there is nothing to contradict; type and tier are then weighed by the callers.
  if (!disk.storage_class) return {};
  if (disk.type && *disk.type != disk_type_of(*disk.storage_class)) {
    return fail("disk {}: type and storage_class disagree", i);
  }
  if (disk.tier && disk.tier != tier_of(*disk.storage_class)) {
    return fail("disk {}: tier and storage_class disagree", i);
  }
  return {};
}

// The class decides when given, and the type only without one. An entry with neither is local,
// since an empty type does not equal `Replicated`.
bool is_replicated(const NewDisk& disk) {
  if (disk.storage_class) return *disk.storage_class != StorageClass::Local;
  return disk.type == DiskType::Replicated;
}

bool has_role(std::span<const NewDisk> disks, DiskRole role) {
  return std::ranges::any_of(disks, [&](const NewDisk& disk) { return disk.role == role; });
}

// Without `enforce` every class passes, whatever the policy offers.
Result<> refuse_unoffered(const StorageClassPolicy& policy, bool enforce, StorageClass chosen,
                          std::string_view what) {
  if (enforce && !policy.offers(chosen)) {
    return fail("{}: this silo does not offer {} storage", what, wire_name(chosen));
  }
  return {};
}

/// The class of a replicated disk that names no tier.
Result<StorageClass> default_replicated(const StorageClassPolicy& policy, bool enforce,
                                        std::string_view what) {
  // The policy's own default comes first. When it has none, an enforced policy refuses, and
  // otherwise the performance class stands in.
  if (auto chosen = policy.default_replicated()) return *chosen;
  if (enforce) return fail("{}: this silo does not offer replicated storage", what);
  return StorageClass::ReplicatedPerformance;
}

// With a policy of 3 copies and 2 asked, the result is 3 when enforced and 2 when not.
uint8_t replicated_copies(const StorageClassPolicy& policy, bool enforce,
                          std::optional<uint8_t> asked) {
  return enforce ? policy.copies : asked.value_or(policy.copies);
}

}  // namespace

Result<ResolvedInstanceDisks> resolve_instance_disks(std::span<const NewDisk> disks,
                                                     std::span<const NewDataDisk> data_disks) {
  // Starts from `data_disks` so that they precede the data entries of `disks`: `data_disks` [A]
  // with `disks` [boot, B] gives [A, B].
  ResolvedInstanceDisks resolved{.data_disks = {data_disks.begin(), data_disks.end()}};
  bool has_boot = false;
  for (size_t i = 0; i < disks.size(); ++i) {
    const NewDisk& disk = disks[i];
    TRY(check_agreement(disk, i));
    const bool replicated = is_replicated(disk);
    if (!replicated && (disk.replicas || disk.tier)) {
      return fail("disk {}: replicas and tier are for replicated disks", i);
    }
    if (replicated && disk.replicas && *disk.replicas != 2 && *disk.replicas != 3) {
      return fail("disk {}: replicas must be 2 or 3", i);
    }
    auto tier = disk.tier;
    // The tier may still be empty here, for an entry that gives only the replicated type; it is
    // passed on empty for a later default.
    if (!tier && disk.storage_class) tier = tier_of(*disk.storage_class);

    if (disk.role == DiskRole::Boot) {
      if (has_boot) return fail("an instance has one boot disk");
      has_boot = true;
      resolved.boot_size_bytes = disk.size_bytes;
      if (replicated) resolved.boot_replication = BootReplication{disk.replicas, tier};
      // A boot entry skips the data rules below: it may be local and may leave out its size.
      continue;
    }
    if (!replicated) return fail("disk {}: local data disks are not available yet", i);
    if (!disk.size_bytes) return fail("disk {}: a data disk needs a size", i);
    resolved.data_disks.push_back(
        NewDataDisk{.size_bytes = *disk.size_bytes, .replicas = disk.replicas, .tier = tier});
  }
  // Runs on the joined list, so disks from both sources are validated together.
  TRY(validate_data_disks(resolved.data_disks));
  // Has to wait until after the loop, as a data entry may follow the boot entry.
  if (resolved.boot_replication && !resolved.data_disks.empty()) {
    return fail("an instance with a replicated boot disk cannot have data disks yet");
  }
  return resolved;
}

DiskBacking boot_disk_backing(const std::optional<BootReplication>& replication) {
  if (!replication) return DiskBacking::Zvol{};
  // Every call draws a new volume id, so call it once per instance and keep the result.
  return DiskBacking::DorvaBlock{.volume = Uuid::random(),
                                 .n = replication->replicas.value_or(DEFAULT_COPIES),
                                 .tier = tier_code(replication->tier),
                                 .kept_zvol = false};
}

std::vector<NewDisk> with_package_disks(std::span<const NewDisk> disks,
                                        std::span<const NewDataDisk> data_disks,
                                        std::span<const NewDisk> package_disks) {
  std::vector<NewDisk> merged;
  if (!has_role(disks, DiskRole::Boot)) {
    auto boot = std::ranges::find(package_disks, DiskRole::Boot, &NewDisk::role);
    if (boot != package_disks.end()) merged.push_back(*boot);
  }
  merged.insert(merged.end(), disks.begin(), disks.end());
  // One data disk in either list drops all of the package's. With a package of [boot P, data Q], a
  // create naming data X gets [P, X], and an empty create gets [P, Q].
  if (data_disks.empty() && !has_role(disks, DiskRole::Data)) {
    std::ranges::copy_if(package_disks, std::back_inserter(merged),
                         [](const NewDisk& disk) { return disk.role == DiskRole::Data; });
  }
  return merged;
}

Result<> tenant_disk_refusal(std::span<const NewDisk> disks,
                             std::span<const NewDataDisk> data_disks) {
  // Positions count from zero within the list named, so "data disk 0" is the first of
  // `data_disks`.
  auto refusal = [](std::string_view what, size_t position) {
    return fail("{} {}: choose a storage_class; the silo sets replicas and tier", what, position);
  };
  for (size_t i = 0; i < disks.size(); ++i) {
    if (disks[i].replicas || disks[i].tier) return refusal("disk", i);
  }
  for (size_t j = 0; j < data_disks.size(); ++j) {
    if (data_disks[j].replicas || data_disks[j].tier) return refusal("data disk", j);
  }
  return {};
}

Result<> apply_storage_classes(std::vector<NewDisk>& disks, std::vector<NewDataDisk>& data_disks,
                               const StorageClassPolicy& policy, bool enforce) {
  for (size_t i = 0; i < disks.size(); ++i) {
    NewDisk& disk = disks[i];
    TRY(check_agreement(disk, i));
    const auto what = fmt::format("disk {}", i);
    // An entry with neither class nor type is local even if it names a tier. The tier is left in
    // place, and `resolve_instance_disks` refuses it.
    StorageClass chosen = StorageClass::Local;
    if (disk.storage_class) {
      chosen = *disk.storage_class;
    } else if (disk.type == DiskType::Replicated) {
      chosen =
          disk.tier ? replicated_class(*disk.tier) : TRY(default_replicated(policy, enforce, what));
    }
    // Comes before the writes below, so a refused entry keeps the values it came with.
    TRY(refuse_unoffered(policy, enforce, chosen, what));

    disk.storage_class = chosen;
    disk.type = disk_type_of(chosen);
    if (chosen != StorageClass::Local) {
      disk.tier = tier_of(chosen);
      disk.replicas = replicated_copies(policy, enforce, disk.replicas);
    }
  }
  // With no boot entry the boot disk becomes a local zvol, so the silo must offer local storage
  // even though no entry asks for it.
  if (enforce && !has_role(disks, DiskRole::Boot)) {
    TRY(refuse_unoffered(policy, enforce, StorageClass::Local, "the boot disk"));
  }
  for (size_t j = 0; j < data_disks.size(); ++j) {
    NewDataDisk& disk = data_disks[j];
    const auto what = fmt::format("data disk {}", j);
    // These entries have no class or type field and are always replicated, so the tier alone picks
    // the class.
    const StorageClass chosen =
        disk.tier ? replicated_class(*disk.tier) : TRY(default_replicated(policy, enforce, what));
    TRY(refuse_unoffered(policy, enforce, chosen, what));
    disk.tier = tier_of(chosen);
    disk.replicas = replicated_copies(policy, enforce, disk.replicas);
  }
  return {};
}

}  // namespace corvel::store
