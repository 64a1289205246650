#include "corveld-store/compute/data_disk.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_RECORD(
    NewDataDisk,
    doc("A data disk requested at instance create time. It lives on a replicated block "
        "volume, so it survives the loss of the instance's node."),
    FIELD(size_bytes).doc("Size in bytes: a whole number of GiB, from 1 GiB to 16 TiB."),
    FIELD(replicas).doc("Copies of each block: 3 (the default) or 2."),
    FIELD(tier).doc("Where each copy's write journal lives: `performance` (the default) or "
                    "`standard`."));

Result<> validate_data_disks(std::span<const NewDataDisk> disks) {
  if (disks.size() > MAX_DATA_DISKS) {
    return fail("an instance may have at most {} data disks", MAX_DATA_DISKS);
  }
  for (size_t i = 0; i < disks.size(); ++i) {
    const auto size = disks[i].size_bytes;
    if (size < MIN_DATA_DISK_BYTES || size > MAX_DATA_DISK_BYTES || size % GIB != 0) {
      return fail("data disk {}: size must be a whole number of GiB from 1 GiB to 16 TiB", i);
    }
    if (auto replicas = disks[i].replicas; replicas && *replicas != 2 && *replicas != 3) {
      return fail("data disk {}: replicas must be 2 or 3", i);
    }
  }
  return {};
}

std::vector<Disk> data_disk_rows(std::span<const NewDataDisk> disks, std::string_view instance_name,
                                 const Uuid& tenant_id, const Uuid& project_id,
                                 const Uuid& instance_id, Time created_at) {
  std::vector<Disk> rows;
  rows.reserve(disks.size());
  for (size_t i = 0; i < disks.size(); ++i) {
    rows.push_back(Disk{
        .id = Uuid::random(),
        .tenant_id = tenant_id,
        .project_id = project_id,
        .instance_id = instance_id,
        .name = fmt::format("data{}", i),
        .description = fmt::format("Data disk {} for instance {}", i, instance_name),
        .kind = DiskKind::Data,
        .size_bytes = disks[i].size_bytes,
        .created_at = created_at,
        .backing = DiskBacking::DorvaBlock{.volume = Uuid::random(),
                                           .n = disks[i].replicas.value_or(DEFAULT_COPIES),
                                           .tier = tier_code(disks[i].tier)},
    });
  }
  return rows;
}

}  // namespace corvel::store
