/*
 * Decides the storage plan of one machine: a pool found in the facts goes to adopt_pool, and
 * otherwise a PoolCreation is built for a single call of plan. That call resolves the boot pool
 * first, then the zones pool from either explicit vdevs or a layout, then its capacity. The order
 * matters because one NamedDisks object carries the boot disks over into the zones step. A
 * conflicting or unsuitable declaration adds a finding but does not stop the plan; only the lack
 * of both vdevs and layout does.
 */
#include "corvel-config-core/resolve/storage.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-config-core/answers/paths.hpp"
#include "corvel-config-core/codes.hpp"
#include "corvel-config-core/resolve/adoption.hpp"
#include "corvel-config-core/resolve/capacity.hpp"
#include "corvel-config-core/resolve/disks.hpp"

namespace corvel::config {
namespace {

// Holds references to the spec, the facts and the findings, so it must not outlive them.
class PoolCreation {
 public:
  PoolCreation(const StorageSpec& storage, const Facts& facts, Pointer path, Findings& findings)
      : storage_(storage),
        facts_(facts),
        path_(std::move(path)),
        findings_(findings),
        named_(facts, findings) {}

  std::optional<StoragePlan> plan() {
    std::optional<BootPoolPlan> boot;
    // Done even if no zones pool follows, so faults in the boot section are reported in that case
    // too.
    if (storage_.boot) boot = boot_pool(storage_.boot->vdevs);

    if (storage_.vdevs.empty() && !storage_.layout) {
      report_no_zones_pool();
      return std::nullopt;
    }

    // Explicit vdevs win when a layout is declared as well; explicit_storage then reports the
    // conflict.
    PoolProposal zones = storage_.vdevs.empty() ? laid_out_storage() : explicit_storage();
    // Needs the resolved pool, since it looks at the planned spares and device counts. It only
    // adds findings and never changes the plan.
    if (storage_.bootable) check_bootable(zones);

    // Only the data vdevs are passed, so spares add nothing to the capacity or to the failures
    // tolerated.
    PoolCapacity capacity = pool_capacity(zones.vdevs, facts_.disks);
    return StoragePlan{.action = StorageAction::Create,
                       .pool = std::string(ZONES_POOL),
                       .vdevs = zones.vdevs,
                       .spares = zones.spares,
                       .usable_bytes = capacity.usable_bytes,
                       .tolerates_disk_failures = capacity.tolerates_disk_failures,
                       .boot = boot,
                       .bootable = storage_.bootable};
  }

 private:
  BootPoolPlan boot_pool(const std::vector<VdevSpec>& specs) {
    auto path = path_ / "boot";
    auto vdevs = named_.vdevs(specs, path / "vdevs");
    // Must follow the last boot vdev and come before any zones disk is named through the same
    // object.
    named_.close_boot_pool();

    // The size test comes first, so front() is not called on an empty list. The shape is judged by
    // what was declared, not by which disks could be resolved. One stripe of one disk gets the
    // single-disk finding, one mirror gets none, and a stripe of two disks, two mirrors or an
    // empty list get the shape finding.
    auto is_one = [&](PoolLayout kind) { return specs.size() == 1 && specs.front().kind == kind; };
    if (is_one(PoolLayout::Stripe) && specs.front().disks.size() == 1) {
      findings_.add(codes::RESOLVE_BOOT_POOL_SINGLE_DISK, path,
                    "the boot pool is one disk, so losing it stops the machine booting; name two "
                    "disks in a mirror");
    } else if (!is_one(PoolLayout::Mirror)) {
      findings_.add(codes::RESOLVE_BOOT_POOL_SHAPE, path,
                    "a boot pool must be one mirror vdev, or one stripe vdev of one disk");
    }

    // The index becomes part of the reported path, so the planned vdevs must keep the order of the
    // declared ones.
    for (size_t i = 0; i < vdevs.size(); ++i) {
      warn_mixed_disks(vdevs[i], facts_, path / "vdevs" / i, "boot.vdevs", findings_);
    }
    return {std::string(BOOT_POOL), vdevs};
  }

  PoolProposal explicit_storage() {
    if (storage_.select) {
      findings_.add(codes::RESOLVE_STORAGE_CONFLICT, path_ / "select",
                    "select chooses disks for a layout; vdevs names them itself");
    }
    // Neither field is read further on this path; spares come from spare_disks alone.
    if (storage_.layout || storage_.spares) {
      findings_.add(codes::RESOLVE_STORAGE_CONFLICT, path_ / "vdevs",
                    "vdevs replaces layout and spares; declare one or the other");
    }

    PoolProposal pool;
    pool.vdevs = named_.vdevs(storage_.vdevs, path_ / "vdevs");
    pool.spares = named_.devices(storage_.spare_disks, path_ / "spare_disks");
    for (size_t i = 0; i < pool.vdevs.size(); ++i) {
      warn_mixed_disks(pool.vdevs[i], facts_, path_ / "vdevs" / i, "vdevs", findings_);
    }
    return pool;
  }

  PoolProposal laid_out_storage() {
    if (!storage_.spare_disks.empty()) {
      findings_.add(codes::RESOLVE_SPARE_DISKS_IGNORED, path_ / "spare_disks",
                    "a layout ignores spare_disks and may put data on those disks; count its "
                    "spares with spares, or name every disk with vdevs");
    }

    // The boot devices go along so that the layout is chosen with knowledge of the disks already
    // used for booting.
    PoolProposal pool = new_pool(storage_, facts_, named_.boot_devices(), path_, findings_);
    // These vdevs have no entry of their own in the answers, so every warning points at the
    // layout.
    for (const auto& vdev : pool.vdevs) {
      warn_mixed_disks(vdev, facts_, path_ / "layout", "select", findings_);
    }
    return pool;
  }

  // Both checks are independent and may both report. A node that declares neither select nor boot
  // passes through without a finding, which is the ordinary case of a machine without storage
  // settings.
  void report_no_zones_pool() {
    if (storage_.select) {
      findings_.add(codes::RESOLVE_DISK_SELECTOR_NONE, path_ / "select",
                    "select chooses the disks for a layout; declare the layout");
    }
    if (storage_.boot) {
      findings_.add(
          codes::RESOLVE_BOOT_POOL_WITHOUT_ZONES, path_ / "boot",
          "no boot pool is created without a zones pool beside it; declare layout or vdevs");
    }
  }

  void check_bootable(const PoolProposal& zones) {
    auto path = path_ / "bootable";
    if (storage_.boot) {
      findings_.add(
          codes::RESOLVE_BOOTABLE_ZONES_WITH_BOOT_POOL, path,
          "the machine boots from one pool: make zones bootable, or declare a boot pool, not both");
    }
    if (!zones.spares.empty()) {
      findings_.add(codes::RESOLVE_BOOTABLE_ZONES_SPARES, path,
                    "a bootable zones pool cannot have hot spares ({} planned): the installer does "
                    "not make a spare bootable",
                    join(zones.spares, ", "));
    }

    const auto& vdevs = zones.vdevs;
    auto is_mirror = [](const PlannedVdev& vdev) { return vdev.kind == "mirror"; };
    // Gives texts such as "stripe of 2" for the message below.
    auto shape = [](const PlannedVdev& vdev) {
      return fmt::format("{} of {}", vdev.kind, vdev.devices.size());
    };
    if (vdevs.size() == 1 && vdevs.front().kind == "stripe" && vdevs.front().devices.size() == 1) {
      // This case must be tested before the mirror rule, which a lone stripe would also break; it
      // gets advice about the risk instead of being called a wrong shape.
      findings_.add(codes::RESOLVE_BOOTABLE_ZONES_SINGLE_DISK, path,
                    "zones is one disk, so losing it loses the system and stops the machine "
                    "booting; use mirrors");
    } else if (!std::ranges::all_of(vdevs, is_mirror)) {
      // all_of holds for an empty list, so a pool without any planned vdev gets no shape finding
      // here.
      findings_.add(codes::RESOLVE_BOOTABLE_ZONES_SHAPE, path,
                    "a bootable zones pool must be mirror vdevs, or one disk alone; this one is {}",
                    join(vdevs, ", ", shape));
    }
  }

  const StorageSpec& storage_;
  const Facts& facts_;
  Pointer path_;
  Findings& findings_;
  // One object serves both pools, so what the boot step named is still known when the zones disks
  // are picked.
  NamedDisks named_;
};

}  // namespace

std::optional<StoragePlan> resolve_storage(const NodeSection& node, size_t index,
                                           const Facts& facts, Findings& findings) {
  auto path = nodes_path() / index / "storage";
  // A missing section becomes an empty spec, so adoption and creation need no case for it. The
  // local copy lives until plan returns, as PoolCreation refers to it.
  auto storage = node.storage.value_or(StorageSpec{});
  if (facts.pool) return adopt_pool(storage, facts, path, findings);
  return PoolCreation(storage, facts, path, findings).plan();
}

}  // namespace corvel::config
