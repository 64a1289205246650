// The two ways in which a document chooses disks: by naming each, or by a layout over the usable
// disks that a selector describes.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-config-core/answers/storage.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-config-core/finding.hpp"
#include "corvel-config-core/plan/node.hpp"

namespace corvel::config {

/// Sizes in documents and messages are decimal, as drives are labelled.
inline constexpr uint64_t BYTES_PER_GB = 1'000'000'000;

using DeviceSet = std::set<std::string>;

/// The first disk with this device name, serial number or (in either case) WWN, or null.
const DiskFact* find_named_disk(const Facts& facts, std::string_view name);

/// Whether every predicate of the selector holds. What the facts do not say never satisfies one.
bool disk_matches(const DiskFact& disk, const DiskSelector& selector);

/// Resolves the disk names of one machine, so that no disk is planned twice. A name that cannot be
/// used is a finding and is left out.
class NamedDisks {
 public:
  NamedDisks(const Facts& facts, Findings& findings) : facts_(facts), findings_(findings) {}

  /// The devices for a list of names that stands at `path`.
  std::vector<std::string> devices(const std::vector<std::string>& names, const Pointer& path);

  /// One planned vdev for each declared one, in a list that stands at `path`.
  std::vector<PlannedVdev> vdevs(const std::vector<VdevSpec>& specs, const Pointer& path);

  /// The disks named so far are the boot pool's; the zones pool can have none of them.
  void close_boot_pool();
  const DeviceSet& boot_devices() const { return boot_devices_; }

 private:
  std::optional<std::string> resolve(const std::string& name, const Pointer& path);

  const Facts& facts_;
  Findings& findings_;
  DeviceSet named_;
  DeviceSet boot_devices_;
};

struct PoolProposal {
  std::vector<PlannedVdev> vdevs;
  std::vector<std::string> spares;
};

/// The pool that the `layout` of the storage section at `path` builds. No vdevs when it cannot.
PoolProposal new_pool(const StorageSpec& storage, const Facts& facts, const DeviceSet& boot_devices,
                      const Pointer& path, Findings& findings);

}  // namespace corvel::config
