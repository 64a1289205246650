// How the space of the node's main pool, "zones", is shared between its zones, its hardware VMs
// with their volumes, the VMs' crash dumps, the installed images and the system.
//
// One sample reads every dataset's properties from a single `zfs get` and the node's VM list.
// Every figure is a byte count whose sums stop at the largest 64-bit number instead of wrapping;
// a dataset that the listing lacks, or a property that does not read, counts 0.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-cn-platform/vesprix/zfs.hpp"

namespace corvel::cn_platform {

struct DiskUsage {
  uint64_t kvm_zvol_used_bytes = 0;
  uint64_t kvm_zvol_volsize_bytes = 0;
  uint64_t kvm_quota_bytes = 0;
  uint64_t kvm_quota_used_bytes = 0;
  uint64_t zone_quota_bytes = 0;
  uint64_t zone_quota_used_bytes = 0;
  uint64_t cores_quota_bytes = 0;
  uint64_t cores_quota_used_bytes = 0;
  uint64_t installed_images_used_bytes = 0;
  uint64_t pool_size_bytes = 0;
  uint64_t pool_alloc_bytes = 0;
  /// The pool's allocation less the used figures above, never below 0.
  uint64_t system_used_bytes = 0;
  CORVEL_DESCRIBED;
};

/// What the accounting needs of one VM.
struct VmSnapshot {
  Uuid uuid;
  std::optional<std::string> brand;
  std::optional<std::string> zonepath;
  std::vector<std::string> disks;  ///< device paths
};

/// Decides which datasets are installed images. Callable from any thread.
class ImageDatasetFilter {
 public:
  virtual ~ImageDatasetFilter() = default;
  virtual bool is_image_dataset(std::string_view dataset) const = 0;
};

/// POOL/UUID, the uuid in any of its four textual forms; nothing deeper, no snapshot.
class UuidNamedImageFilter final : public ImageDatasetFilter {
 public:
  bool is_image_dataset(std::string_view dataset) const override;
};

struct DiskUsageError {
  /// The listing lacks the pool's own dataset.
  struct MissingProperty {
    std::string what;
  };
  struct Zfs {
    Error error;  ///< its cause is a `ZfsError`
  };
  using Kind = std::variant<MissingProperty, Zfs>;
  Kind kind;

  std::string message() const;
};

const DiskUsageError* disk_usage_error_in(const Error& error);

class DiskUsageSampler {
 public:
  DiskUsageSampler(std::shared_ptr<const ZfsTool> zfs_tool,
                   std::shared_ptr<const ImageDatasetFilter> filter)
      : zfs_tool_(std::move(zfs_tool)), filter_(std::move(filter)) {}

  const std::string& pool() const { return pool_; }

  /// Runs `zfs get` over every dataset and accounts it; fails with a `DiskUsageError`.
  Result<DiskUsage> sample(const std::vector<VmSnapshot>& vms) const;

  /// The three steps of a sample, in this order, adding into `usage`.
  void account_vms(DiskUsage& usage, const std::vector<VmSnapshot>& vms,
                   const PropertyMap& properties) const;
  void account_installed_images(DiskUsage& usage, const PropertyMap& properties) const;
  Result<> account_pool(DiskUsage& usage, const PropertyMap& properties) const;

  /// The properties that a sample asks for.
  static const std::vector<std::string>& properties();

 private:
  std::string pool_ = "zones";
  std::shared_ptr<const ZfsTool> zfs_tool_;
  std::shared_ptr<const ImageDatasetFilter> filter_;
};

}  // namespace corvel::cn_platform
