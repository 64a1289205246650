// The workloads on the compute nodes: tenants' instances, their reads and listings, their
// placement on a node, brand, tags, package and traits, and the moves of their lifecycle state;
// the legacy VMs that nodes report beside them, and the placement rules of each instance.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/base/instance_tags.hpp"
#include "corveld-store/base/traits.hpp"
#include "corveld-store/compute/affinity.hpp"
#include "corveld-store/compute/disk.hpp"
#include "corveld-store/compute/instance.hpp"
#include "corveld-store/compute/instance_listing.hpp"
#include "corveld-store/compute/legacy_vm.hpp"
#include "corveld-store/compute/lifecycle.hpp"
#include "corveld-store/contract/page.hpp"
#include "corveld-store/control/audit_outbox.hpp"
#include "corveld-store/ledger/transition_guard.hpp"
#include "corveld-store/net/nics.hpp"
#include "corveld-store/sandbox/pool.hpp"
#include "corveld-store/tenancy/standing.hpp"
#include "corveld-store/tenancy/tenant.hpp"

namespace corvel::store {

/// What a creation wrote: the instance, its NICs (the primary first, then the extra NICs in the
/// request's order) and its disks (the boot disk first, then the data disks in order).
struct InstanceCreateResult {
  Instance instance;
  std::vector<Nic> nics;
  std::vector<Disk> disks;
};

class InstanceStore {
 public:
  virtual ~InstanceStore();

  // Legacy VMs: zones a node hosts that the control plane does not manage, by their uuid on the
  // host, for operators only.

  /// Stores the record whole, replacing what its uuid held; refused for the id of a managed
  /// instance.
  virtual Result<> upsert_legacy_vm(LegacyVm vm) = 0;
  virtual Result<std::optional<LegacyVm>> get_legacy_vm(const Uuid& vesprix_uuid) = 0;
  /// Every record, by uuid.
  virtual Result<std::vector<LegacyVm>> list_legacy_vms() = 0;
  /// The records of the zones one node hosts, by uuid.
  virtual Result<std::vector<LegacyVm>> list_legacy_vms_for_cn(const Uuid& cn_id) = 0;
  /// Removes the record, if there is one.
  virtual Result<> delete_legacy_vm(const Uuid& vesprix_uuid) = 0;

  // Affinity rules, one row an instance (an empty list of rules rather than none).

  virtual Result<std::optional<InstanceAffinity>> get_instance_affinity(
      const Uuid& instance_id) = 0;
  /// Stores the row whole under its instance; neither instance nor tenant need exist.
  virtual Result<> put_instance_affinity(InstanceAffinity affinity) = 0;
  /// The rows whose tenant is `tenant_id`, in no defined order, whether or not their instances
  /// exist.
  virtual Result<std::vector<InstanceAffinity>> list_instance_affinities_for_tenant(
      const Uuid& tenant_id) = 0;
  /// Each of the tenant's instances with the fault domain of the node that hosts it (none without
  /// a host, a placement row or a domain on it), in no defined order.
  virtual Result<std::vector<TenantInstanceProjection>> list_tenant_instance_projections(
      const Uuid& tenant_id) = 0;

  // Managed instances.

  /// Creates a pending instance in the tenant's project with its NICs, disks and DHCP leases, in
  /// one step: admitted against the tenant's limits and charged when the tenant provisions it
  /// (its own or a sandbox instance), never when the platform does.
  virtual Result<InstanceCreateResult> create_instance_as(const Uuid& tenant_id,
                                                          const Uuid& project_id,
                                                          NewInstance request,
                                                          PlatformInstanceSpec spec) = 0;
  /// The same for a sandbox instance that takes over a free entry of a node's warm pool: the
  /// entry's instance and NIC ids and MAC, and the entry is claimed in the same step.
  virtual Result<InstanceCreateResult> create_instance_adopting(const Uuid& tenant_id,
                                                                const Uuid& project_id,
                                                                NewInstance request,
                                                                PlatformInstanceSpec spec,
                                                                SandboxPoolAdopt adopt) = 0;

  virtual Result<Instance> get_instance(const Uuid& id) = 0;
  /// In no defined order, as are the other plain listings.
  virtual Result<std::vector<Instance>> list_all_instances() = 0;
  /// By id, within the filter's project, image or node.
  virtual Result<Page<Instance>> list_instances_page(const InstanceListFilter& filter,
                                                     const std::optional<Uuid>& after,
                                                     uint64_t limit) = 0;
  /// Through the index of placed instances.
  virtual Result<std::vector<Instance>> list_instances_by_cn(const Uuid& cn_id) = 0;
  /// By a scan of every record's host node.
  virtual Result<std::vector<Instance>> list_instances_for_cn(const Uuid& cn_id) = 0;
  virtual Result<std::vector<Instance>> list_instances_by_image(const Uuid& image_id) = 0;
  virtual Result<std::vector<Instance>> list_instances_in_project(const Uuid& project_id) = 0;

  /// Removes the instance with its NICs and disks, closes the disks' ledgers, gives back its
  /// usage and detaches its floating IPs. Only a stopped or failed instance, unless `force`.
  virtual Result<> delete_instance(const Uuid& id, bool force) = 0;
  /// Gives the instance `cpu` vCPUs and `memory_bytes`, admitted against the tenant's limits.
  virtual Result<Instance> reshape_instance(const Uuid& id, uint32_t cpu,
                                            uint64_t memory_bytes) = 0;

  /// Replaces the tags whole and bumps the port generation of each VPC named, once a name.
  virtual Result<Instance> set_instance_tags(const Uuid& id, const InstanceTags& tags,
                                             std::span<const Uuid> vpc_ids) = 0;
  virtual Result<Instance> set_instance_host_cn(const Uuid& id,
                                                const std::optional<Uuid>& cn_id) = 0;
  virtual Result<> set_instance_brand(const Uuid& id, InstanceBrand brand) = 0;
  /// Fills a brand not yet known, reported by the node that hosts the instance; whether it did.
  virtual Result<bool> backfill_instance_brand(const Uuid& id, InstanceBrand brand,
                                               const Uuid& cn_id) = 0;
  /// Fills traits into a record that has none, while its package version is `package_id`.
  virtual Result<bool> backfill_instance_traits(const Uuid& id,
                                                const std::optional<Uuid>& package_id,
                                                const Traits& traits) = 0;
  /// Re-points the instance to a package version with its traits.
  virtual Result<Instance> repackage_instance(const Uuid& id, const Uuid& package_id,
                                              const Traits& traits) = 0;

  /// Moves the state from one of `expected`.
  virtual Result<Instance> transition_instance_lifecycle(
      const Uuid& id, std::span<const LifecycleStateKind> expected, const LifecycleState& to) = 0;
  /// The same behind the guard's placement, standing and migration checks.
  virtual Result<Instance> transition_instance_lifecycle_guarded(
      const Uuid& id, std::span<const LifecycleStateKind> expected, const LifecycleState& to,
      const TransitionGuard& guard) = 0;

  // Admission.

  /// Records that the tenant met `proof`, which may make it active, and files `audit` with it.
  /// Refused for an unknown tenant, and when `expected_billing_epoch` is given and the standing
  /// has moved past it; a tenant without a standing starts from the one it reads as.
  virtual Result<TenantStanding> apply_admission_proof(
      const Uuid& tenant_id, AdmissionProof proof, StandingActor actor,
      std::optional<uint64_t> expected_billing_epoch, AuditOutboxEntry audit) = 0;
};

}  // namespace corvel::store
