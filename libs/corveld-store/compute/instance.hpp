// A tenant's compute machine, a VM or a zone on a compute node, and the request that creates one.
// Once placed, an instance records its host so that every later lifecycle job returns there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/base/instance_tags.hpp"
#include "corveld-store/base/instance_values.hpp"
#include "corveld-store/base/managed_identity.hpp"
#include "corveld-store/base/traits.hpp"
#include "corveld-store/compute/data_disk.hpp"
#include "corveld-store/compute/instance_disks.hpp"
#include "corveld-store/compute/lifecycle.hpp"
#include "corveld-store/compute/new_disk.hpp"
#include "corveld-store/compute/package.hpp"
#include "corveld-store/net/nics.hpp"

namespace corvel::store {

struct Image;

/// The largest boot disk that a create may ask for.
inline constexpr uint64_t MAX_BOOT_DISK_BYTES = uint64_t{16} << 40;
/// The least default boot disk of a bhyve image.
inline constexpr uint64_t BHYVE_BOOT_DISK_FLOOR_BYTES = uint64_t{20} << 30;

struct Instance {
  Uuid id;
  Uuid tenant_id;
  Uuid project_id;
  std::string name;
  std::string description;
  Uuid image_id;
  InstanceBrand brand = InstanceBrand::NotApplicable;
  Uuid primary_subnet_id;
  std::vector<Uuid> ssh_key_ids;
  uint32_t cpu = 0;
  uint64_t memory_bytes = 0;
  /// The package version it was provisioned from; never re-pointed, not even by a resize.
  std::optional<Uuid> billing_id;
  CpuClass cpu_class = CpuClass::Generic;
  DiskClass disk_class = DiskClass::Generic;
  std::optional<Uuid> host_cn_uuid;
  LifecycleState state = LifecycleState::Pending{};
  Time created_at;
  Time updated_at;
  /// When `state` last changed value; none until the first change of a record older than it.
  std::optional<Time> time_state_updated;
  InstanceProvenance provenance = InstanceProvenance::Tenant;
  InstanceTags tags;
  /// The node traits it is placed by, held beside the record and never written.
  Traits traits;
  CORVEL_DESCRIBED;

  /// Whether the instance has the tag, with this value when one is asked for.
  bool instance_matches_tag(std::string_view key, std::optional<std::string_view> value) const;
};

/// The create request. The tenant and project come from the request's path; the server assigns
/// the id, the state, the times, the brand and the provenance.
struct NewInstance {
  std::string name;
  std::optional<std::string> description;
  Uuid image_id;
  Uuid primary_subnet_id;
  std::vector<Uuid> ssh_key_ids;
  std::optional<Uuid> package_id;
  uint32_t cpu = 0;
  uint64_t memory_bytes = 0;
  std::optional<uint64_t> disk_bytes;
  CpuClass cpu_class = CpuClass::Generic;
  DiskClass disk_class = DiskClass::Generic;
  /// Operator only; an empty map is none.
  std::optional<Traits> traits;
  std::optional<std::string> mac;
  std::vector<NewInstanceNic> extra_nics;
  std::optional<std::string> user_data;
  InstanceTags tags;
  std::vector<NewDataDisk> data_disks;
  std::vector<NewDisk> disks;
  CORVEL_DESCRIBED;
};

/// What travels beside a create request when the platform creates an instance itself; never part
/// of a request body, so no tenant can give it.
struct PlatformInstanceSpec {
  InstanceProvenance provenance = InstanceProvenance::Tenant;
  std::optional<Ipv4Addr> pinned_primary_ipv4;
  std::optional<Ipv6Addr> pinned_primary_ipv6;

  /// Whether `candidate` may be pinned in a subnet: its platform-reserved address always; for a
  /// NAS gateway also any host address of the block but the network, the first and the broadcast.
  bool may_pin_ipv4(const Cidr& ipv4_block, std::optional<Ipv4Addr> platform_reserved_ipv4,
                    Ipv4Addr candidate) const;
};

/// The refusal of a name that another instance of the project holds.
Error instance_name_taken(std::string_view name, const Uuid& project_id);

/// Pins only with a platform provenance, never `unknown`, and no extra NICs for the platform.
Result<> validate_platform_instance_spec(const PlatformInstanceSpec& spec,
                                         const NewInstance& request);

/// `resolve_instance_disks` over a create's two disk lists, refused as the store's conflict.
Result<ResolvedInstanceDisks> check_instance_disks(const NewInstance& request);

/// An asked size is honoured down to the image's content size; without one, a bhyve image gets
/// at least 20 GiB and any other its content size.
uint64_t resolve_boot_disk_size_bytes(const Image& image, std::optional<uint64_t> requested);

/// Whether a metadata entry is visible to the guest unless its write says otherwise: "config/"
/// and "state/" keys everywhere, any key of a project or an instance.
bool default_guest_visible(MetaScope scope, std::string_view key);

}  // namespace corvel::store
