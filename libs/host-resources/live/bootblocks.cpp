/*
 * Formats a disk's EFI System Partition, installs the loader, and measures the loader that is
 * there. The first two are one command each, while the measurement mounts the partition on a
 * scratch folder, looks at one file and unmounts it.
 */
#include <sys/stat.h>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "host-resources/live/real_host.hpp"
#include "host-resources/resources/download.hpp"

namespace host_resources::resources {

using corvel::fail;

// Boot blocks through mkfs, installboot, mount and umount.

Result<> RealHost::format_esp(std::string_view disk) const {
  return run.run_cmd("/usr/sbin/mkfs", esp_mkfs_args(disk));
}

Result<> RealHost::install_loader(std::string_view boot_dir, std::string_view disk) const {
  return run.run_cmd("/usr/sbin/installboot", installboot_args(boot_dir, disk));
}

Result<std::optional<uint64_t>> RealHost::esp_loader_size(std::string_view disk) const {
  auto scratch = ScratchDir::in_temp();
  if (!scratch) return scratch.error().context("make a mount point for the ESP");
  const auto& where = scratch->path();
  if (!corvel::is_valid_utf8(where.native())) return fail("the ESP mount point is not UTF-8");

  // Slice 0 holds the partition, so disk "c1t0d0" becomes "/dev/dsk/c1t0d0s0"; it is mounted
  // read-only because it is only looked at.
  TRY(run.run_cmd("/usr/sbin/mount",
                  {"-F", "pcfs", "-o", "ro", fmt::format("/dev/dsk/{}s0", disk), where.native()})
          .context("mount {}'s EFI System Partition", disk));
  // Stays empty when the loader is missing or no regular file. That is an answer and not an early
  // return, so the unmount below is still reached.
  std::optional<uint64_t> size;
  struct stat info;
  if (::stat((where / ESP_LOADER).c_str(), &info) == 0 && S_ISREG(info.st_mode))
    size = static_cast<uint64_t>(info.st_size);

  const auto unmounted = TRY(run.exec("/usr/sbin/umount", {where.native()}));
  if (!unmounted.status.success())
    return fail("unmount {}'s EFI System Partition from {}: {}", disk, where,
                corvel::trim(corvel::from_utf8_lossy(unmounted.err)));
  return size;
}

}  // namespace host_resources::resources
