// The hardware that a compute node's agent reports, once at its start and again on each hardware
// change; the control plane keeps the latest record of each node. Placement reads it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/base/settings_values.hpp"
#include "corveld-store/base/storage_tier.hpp"

namespace corvel::store {

inline constexpr size_t CN_CACHED_IMAGES_MAX = 256;
inline constexpr size_t CN_IMAGE_SEED_FAILURES_MAX = 64;
inline constexpr size_t IMAGE_SEED_REASON_MAX_BYTES = 256;

struct NumaNode {
  uint8_t node_id = 0;
  uint32_t cores = 0;
  uint64_t ram_mb = 0;
  CORVEL_DESCRIBED;
};

struct ZpoolCapacity {
  std::string name;
  uint64_t total_bytes = 0;
  uint64_t free_bytes = 0;
  StorageTier tier = StorageTier::Ssd;
  CORVEL_DESCRIBED;
};

/// The pool properties that decide whether a live migration's target can take the source's data.
struct ZpoolPropFingerprint {
  std::string encryption;
  std::string compression;
  uint32_t recordsize_bytes = 0;
  CORVEL_DESCRIBED;
};

enum class DeviceKind { Gpu, SrIovVf };
CORVEL_DESCRIBED_ENUM(DeviceKind);

struct DeviceCapacity {
  DeviceKind kind = DeviceKind::Gpu;
  std::string model;
  uint32_t free_count = 0;
  CORVEL_DESCRIBED;
};

/// An image that a node was asked to hold and failed to fetch.
struct ImageSeedFailure {
  Uuid image_id;
  std::string reason;
  Time at;
  CORVEL_DESCRIBED;

  /// The failure with its reason safe to store and show: each control character a blank, and at
  /// most 256 bytes, cut at a character boundary.
  ImageSeedFailure bounded() &&;
};

struct CnCapacity {
  Uuid server_uuid;
  uint32_t cpu_cores_physical = 0;
  uint32_t cpu_threads_logical = 0;
  std::vector<NumaNode> numa_nodes;
  uint64_t ram_total_mb = 0;
  uint64_t ram_available_mb = 0;
  /// A fraction from 0 to 1; 0 is no figure at all.
  float cpu_utilization_pct = 0;
  std::vector<ZpoolCapacity> zpools;
  std::vector<std::string> nic_tags;
  UnderlayCapability underlay;
  std::vector<DeviceCapacity> devices;
  std::string platform_version;
  bool hvm_supported = false;
  /// Staleness is judged by the node's heartbeat, not by this.
  Time reported_at;
  std::optional<std::string> vmm_protocol_version;
  std::vector<std::string> tovrin_migrate_protocols;
  std::vector<std::string> cpu_features;
  std::optional<int64_t> tsc_offset_ns;
  std::map<std::string, ZpoolPropFingerprint> zpool_props;
  std::vector<Uuid> cached_images;
  std::vector<ImageSeedFailure> image_seed_failures;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
