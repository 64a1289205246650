// ZFS storage: a pool made from a layout, a file system or volume, and one pool property held at
// a value. These create and adjust and never destroy; an existing pool or dataset is taken as it
// is, without comparing its layout or properties.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host-resources/resource.hpp"

namespace host_resources::resources {

using change::ChangeSet;
using corvel::Result;

using Properties = std::vector<std::pair<std::string, std::string>>;

struct ZpoolVdev {
  /// "stripe", "mirror", "raidz1", "raidz2" or "raidz3".
  std::string kind;
  std::vector<std::string> devices;
};

struct ZpoolSpec {
  std::string name;
  std::vector<ZpoolVdev> vdevs;
  std::vector<std::string> spares;
  /// Given with -O at creation.
  Properties fs_properties;
  /// With a boot partition: one top-level vdev, or only mirrors, and no spares.
  bool bootable = false;
};

struct VolumeSpec {
  uint64_t size_mib = 0;
  uint32_t block_size = 0;
};

struct DatasetSpec {
  std::string name;
  /// Absent for a file system.
  std::optional<VolumeSpec> volume;
  Properties properties;
};

class Zfs {
 public:
  virtual ~Zfs() = default;
  /// Never fails: a tool that cannot start says no.
  virtual Result<bool> pool_exists(std::string_view pool) const = 0;
  virtual Result<> pool_create(const ZpoolSpec& spec) const = 0;
  virtual Result<bool> dataset_exists(std::string_view dataset) const = 0;
  virtual Result<> dataset_create(const DatasetSpec& spec) const = 0;
  /// Trimmed.
  virtual Result<std::string> pool_property(std::string_view pool,
                                            std::string_view property) const = 0;
  virtual Result<> pool_set_property(std::string_view pool, std::string_view property,
                                     std::string_view value) const = 0;
};

std::vector<std::string> zfs_create_args(const DatasetSpec& spec);
Result<std::vector<std::string>> vdev_args(std::string_view pool, const ZpoolVdev& vdev);
/// The creation line, then for a bootable pool one "add" line per further mirror.
Result<std::vector<std::vector<std::string>>> zpool_create_commands(const ZpoolSpec& spec);

class ZpoolResource : public resource::Resource {
 public:
  ZpoolResource(ZpoolSpec spec, std::shared_ptr<const Zfs> host)
      : spec(std::move(spec)), host(std::move(host)) {}

  ZpoolSpec spec;
  std::shared_ptr<const Zfs> host;

  std::string_view id() const override { return spec.name; }
  Result<std::vector<ChangeSet>> plan(bool teardown, bool apply,
                                      std::span<const ChangeSet> prior) const override;
};

class DatasetResource : public resource::Resource {
 public:
  DatasetResource(DatasetSpec spec, std::shared_ptr<const Zfs> host)
      : spec(std::move(spec)), host(std::move(host)) {}

  DatasetSpec spec;
  std::shared_ptr<const Zfs> host;

  std::string_view id() const override { return spec.name; }
  Result<std::vector<ChangeSet>> plan(bool teardown, bool apply,
                                      std::span<const ChangeSet> prior) const override;
};

class PoolPropertyResource : public resource::Resource {
 public:
  PoolPropertyResource(std::string pool, std::string property, std::string value, std::string label,
                       std::shared_ptr<const Zfs> host)
      : pool(std::move(pool)),
        property(std::move(property)),
        value(std::move(value)),
        label(std::move(label)),
        host(std::move(host)) {}

  std::string pool;
  std::string property;
  std::string value;
  /// Names the resource in its change set, such as "zones:autoexpand".
  std::string label;
  std::shared_ptr<const Zfs> host;

  std::string_view id() const override { return label; }
  Result<std::vector<ChangeSet>> plan(bool teardown, bool apply,
                                      std::span<const ChangeSet> prior) const override;
};

}  // namespace host_resources::resources
