#include "corvel-setupd/service/storage/storage_inputs.hpp"

#include <algorithm>

#include "corvel-setupd/service/storage/system_pool.hpp"

namespace corvel::setupd::storage {
namespace {

void append_disks(std::vector<std::string>& disks,
                  const host_resources::resources::ZpoolSpec& pool) {
  for (const auto& vdev : pool.vdevs)
    disks.insert(disks.end(), vdev.devices.begin(), vdev.devices.end());
  disks.insert(disks.end(), pool.spares.begin(), pool.spares.end());
}

}  // namespace

std::vector<std::string> stage_disks(const host_resources::resources::ZpoolSpec& system,
                                     const host_resources::resources::ZpoolSpec* boot) {
  std::vector<std::string> disks;
  append_disks(disks, system);
  if (boot) append_disks(disks, *boot);
  return disks;
}

Volumes volume_sizes(uint64_t memory_mib, std::optional<uint64_t> usable_bytes,
                     std::string_view dump_estimate) {
  const uint64_t dump = system_pool::dump_size_mib(dump_estimate);
  Volumes volumes{.swap_mib = memory_mib, .dump_mib = dump};
  if (usable_bytes) {
    volumes.swap_mib = std::min(volumes.swap_mib, std::max<uint64_t>(*usable_bytes >> 23, 2048));
    volumes.dump_mib = std::min(volumes.dump_mib, std::max<uint64_t>(*usable_bytes >> 24, 1024));
  }
  volumes.capped = volumes.swap_mib < memory_mib || volumes.dump_mib < dump;
  return volumes;
}

std::optional<Volumes> planned_volumes(const config::Plan& plan, const config::Facts& facts,
                                       std::string_view dump_estimate) {
  if (facts.pool || !plan.node || !plan.node->storage || !facts.memory_mib) return std::nullopt;
  return volume_sizes(*facts.memory_mib, plan.node->storage->usable_bytes, dump_estimate);
}

std::string capped_volumes_note(const Volumes& volumes) {
  return fmt::format(
      "Swap is {} GiB and the crash dump volume {} GiB, less than this machine's memory would ask "
      "for, to leave the pool for instances.",
      volumes.swap_mib / 1024, volumes.dump_mib / 1024);
}

std::optional<config::PlannedAddress> admin_address(const config::Plan& plan) {
  const auto admin = plan.networks.find("admin");
  if (admin != plan.networks.end() && admin->second.host_private) {
    if (!plan.lan) return std::nullopt;
    return plan.lan->host_address();
  }
  if (!plan.node) return std::nullopt;
  const auto address = plan.node->addresses.find("admin");
  if (address == plan.node->addresses.end()) return std::nullopt;
  return address->second;
}

std::optional<std::string> plan_hostname(const config::Plan& plan) {
  return plan.node ? plan.node->hostname : std::nullopt;
}

}  // namespace corvel::setupd::storage
