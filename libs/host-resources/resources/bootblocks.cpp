/*
 * Plans the loader install for every disk of a boot pool and builds the argument lists for
 * formatting and installing. The plan does not read the host first: unless it tears down, it lists
 * both creates for each disk on every run. Applying formats and installs disk by disk, then
 * verifies them all.
 */
#include "host-resources/resources/bootblocks.hpp"

#include "corvel-base/text.hpp"

namespace host_resources::resources {

using change::Change;
using corvel::fail;

std::vector<std::string> esp_mkfs_args(std::string_view disk) {
  return {"-F", "pcfs", "-o", "fat=32", fmt::format("/dev/rdsk/{}s0", disk)};
}

std::vector<std::string> installboot_args(std::string_view boot_dir, std::string_view disk) {
  // With the trailing slash cut, `/mnt/boot/` and `/mnt/boot` both give `/mnt/boot/pmbr`.
  const auto dir = corvel::trim_end(boot_dir, '/');
  return {"-F",
          "-m",
          "-b",
          fmt::format("{}/", dir),
          fmt::format("{}/pmbr", dir),
          fmt::format("{}/gptzfsboot", dir),
          fmt::format("/dev/rdsk/{}s1", disk)};
}

Result<> BootblocksResource::verify() const {
  for (const auto& disk : disks) {
    const auto size = TRY(host->esp_loader_size(disk).context(
        "boot pool {}: check the loader on disk {}", pool, disk));
    if (!size)
      return fail("boot pool {}: disk {}'s EFI System Partition has no {}", pool, disk, ESP_LOADER);
    if (*size == 0)
      return fail("boot pool {}: disk {}'s EFI System Partition has an empty {}", pool, disk,
                  ESP_LOADER);
  }
  return {};
}

Result<std::vector<ChangeSet>> BootblocksResource::plan(bool teardown, bool apply,
                                                        std::span<const ChangeSet>) const {
  // With no disks, both the install loop and `verify` would pass without doing anything.
  if (disks.empty()) return fail("boot pool {} has no disks to install a loader on", pool);
  auto set = ChangeSet::for_resource("bootblocks", pool, teardown);
  for (const auto& disk : disks) {
    const auto loader = fmt::format("{}: {} from {}", disk, ESP_LOADER, boot_dir);
    if (teardown) {
      set.push(Change::noop("kept", loader));
      continue;
    }
    set.push(Change::create("esp", fmt::format("{}: EFI System Partition formatted FAT32", disk)));
    set.push(Change::create("loader", loader));
  }
  if (teardown || !apply) return std::vector{std::move(set)};

  // Formatting comes first because it wipes the partition that holds the loader. A failure stops
  // here: earlier disks stay done, later ones are untouched.
  for (const auto& disk : disks) {
    TRY(host->format_esp(disk).context("boot pool {}: format the EFI System Partition on disk {}",
                                       pool, disk));
    TRY(host->install_loader(boot_dir, disk)
            .context("boot pool {}: install the loader on disk {}", pool, disk));
  }
  // Reads the result back, so an install that reported success but left no loader still fails the
  // plan.
  TRY(verify());
  return std::vector{std::move(set)};
}

}  // namespace host_resources::resources
