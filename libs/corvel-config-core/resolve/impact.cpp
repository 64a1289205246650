/*
 * Lists what an installation will create and what it will preserve, for the operator to read.
 * impact_manifest adds the pools first, then the zones already present, then the service entry
 * that depends on the mode. It reads the facts and the storage plan and changes neither.
 */
#include "corvel-config-core/resolve/impact.hpp"

#include "corvel-base/text.hpp"

namespace corvel::config {
namespace {

using enum ImpactAction;

void add_created_pools(const StoragePlan& storage, std::vector<ImpactEntry>& impact) {
  impact.push_back({"pool", text_or(storage.pool, ZONES_POOL), Created,
                    fmt::format("{} vdev(s), {} spare(s){}", storage.vdevs.size(),
                                storage.spares.size(), storage.bootable ? ", bootable" : "")});
  if (!storage.boot) return;

  // Two mirrors read as "mirror sda sdb; mirror sdc sdd".
  auto vdevs = join(storage.boot->vdevs, "; ", [](const PlannedVdev& vdev) {
    return fmt::format("{} {}", vdev.kind, join(vdev.devices, " "));
  });
  impact.push_back({"pool", storage.boot->pool, Created,
                    fmt::format("{} vdev(s): {}", storage.boot->vdevs.size(), vdevs)});
}

ImpactEntry control_plane_entry(const Facts& facts) {
  // Without incumbent facts, or with a flag other than true, the control plane counts as created.
  if (facts.incumbent && facts.incumbent->has_control_plane == true) {
    return {"service", "control-plane", Preserved,
            "control-plane components already present (brownfield); in-place convergence"};
  }
  return {"service", "control-plane", Created, "FDB (single) + core services on this node"};
}

}  // namespace

std::vector<ImpactEntry> impact_manifest(const Facts& facts,
                                         const std::optional<StoragePlan>& storage, Mode mode) {
  std::vector<ImpactEntry> impact;
  // A pool in the facts takes precedence: the storage plan is then not consulted, so no created
  // pool can be listed beside a preserved one.
  if (facts.pool) {
    impact.push_back({"pool", text_or(facts.pool->name, ZONES_POOL), Preserved,
                      "incumbent pool adopted; vdev tree unchanged"});
  } else if (storage && storage->action == StorageAction::Create) {
    add_created_pools(*storage, impact);
  }

  if (facts.incumbent) {
    for (const auto& zone : facts.incumbent->zones) {
      // Named by alias, else by UUID, else "?", so a zone with neither still appears in the list.
      impact.push_back({"zone", zone.alias.value_or(zone.uuid.value_or("?")), Preserved});
    }
  }

  // Genesis and join each add one service entry; another mode adds none.
  if (mode == Mode::Genesis) impact.push_back(control_plane_entry(facts));
  if (mode == Mode::Join) {
    impact.push_back({"service", "enrollment", Created, "enroll into the referenced cluster"});
  }
  return impact;
}

}  // namespace corvel::config
