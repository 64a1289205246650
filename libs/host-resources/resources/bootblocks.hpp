// Makes every disk of a boot pool bootable: a FAT32 EFI System Partition on slice 0, the boot
// blocks and loader written from a boot folder, then proof that each ESP holds a loader that is
// not empty. Applying formats every ESP again. Boot blocks are never removed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host-resources/resource.hpp"

namespace host_resources::resources {

using change::ChangeSet;
using corvel::Result;

inline constexpr std::string_view ESP_LOADER = "EFI/BOOT/BOOTX64.EFI";

class Bootblocks {
 public:
  virtual ~Bootblocks() = default;
  virtual Result<> format_esp(std::string_view disk) const = 0;
  virtual Result<> install_loader(std::string_view boot_dir, std::string_view disk) const = 0;
  /// The size of the ESP's loader; nothing when it has none that is a regular file.
  virtual Result<std::optional<uint64_t>> esp_loader_size(std::string_view disk) const = 0;
};

std::vector<std::string> esp_mkfs_args(std::string_view disk);
std::vector<std::string> installboot_args(std::string_view boot_dir, std::string_view disk);

class BootblocksResource : public resource::Resource {
 public:
  BootblocksResource(std::string pool, std::string boot_dir, std::vector<std::string> disks,
                     std::shared_ptr<const Bootblocks> host)
      : pool(std::move(pool)),
        boot_dir(std::move(boot_dir)),
        disks(std::move(disks)),
        host(std::move(host)) {}

  std::string pool;
  /// Holds pmbr and gptzfsboot.
  std::string boot_dir;
  std::vector<std::string> disks;
  std::shared_ptr<const Bootblocks> host;

  /// Fails for the first disk whose ESP lacks a loader or holds an empty one.
  Result<> verify() const;

  std::string_view id() const override { return pool; }
  Result<std::vector<ChangeSet>> plan(bool teardown, bool apply,
                                      std::span<const ChangeSet> prior) const override;
};

}  // namespace host_resources::resources
