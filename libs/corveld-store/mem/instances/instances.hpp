// The instance family of the in-memory store, in `ComputeArea`, its bodies split by subject: the
// creation with its NICs and disks (creation.cpp, creation_addresses.cpp), the reads and listings
// (instance_reads.cpp, projections.cpp), the setters of placement, brand, tags, package and
// traits (instance_setters.cpp), the lifecycle moves (lifecycle.cpp), deletion and reshape
// (removal.cpp), admission proofs (admission.cpp), the legacy VMs that nodes report
// (legacy_vms.cpp) and the affinity rows of instances (affinities.cpp).
#pragma once

#include "corveld-store/contract/instance_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

// The class holds no records of its own: they live in the Inner that the frame passes to a
// callback, read-only through look and writable through change. A pointer or reference into Inner
// belongs inside that callback, so results leave it as copies.
class MemInstances final : public InstanceStore {
 public:
  // Keeps a reference to the frame and does not own it.
  explicit MemInstances(Frame& frame) : frame_(frame) {}

  // Inserts or replaces the whole record. The argument is taken by value so that it can be moved
  // into the table, and a uuid that already belongs to a managed instance is refused.
  Result<> upsert_legacy_vm(LegacyVm vm) override;
  // An unknown uuid gives an empty optional, not an error.
  Result<std::optional<LegacyVm>> get_legacy_vm(const Uuid& vesprix_uuid) override;
  Result<std::vector<LegacyVm>> list_legacy_vms() override;
  Result<std::vector<LegacyVm>> list_legacy_vms_for_cn(const Uuid& cn_id) override;
  // Succeeds as well when no such record is stored, so a repeated delete does no harm.
  Result<> delete_legacy_vm(const Uuid& vesprix_uuid) override;

  Result<std::optional<InstanceAffinity>> get_instance_affinity(const Uuid& instance_id) override;
  Result<> put_instance_affinity(InstanceAffinity affinity) override;
  Result<std::vector<InstanceAffinity>> list_instance_affinities_for_tenant(
      const Uuid& tenant_id) override;
  // Each entry carries a full copy of the instance. Its fault domain is empty when the instance
  // has no host or its host has no placement row.
  Result<std::vector<TenantInstanceProjection>> list_tenant_instance_projections(
      const Uuid& tenant_id) override;

  Result<InstanceCreateResult> create_instance_as(const Uuid& tenant_id, const Uuid& project_id,
                                                  NewInstance request,
                                                  PlatformInstanceSpec spec) override;
  Result<InstanceCreateResult> create_instance_adopting(const Uuid& tenant_id,
                                                        const Uuid& project_id, NewInstance request,
                                                        PlatformInstanceSpec spec,
                                                        SandboxPoolAdopt adopt) override;

  Result<Instance> get_instance(const Uuid& id) override;
  Result<std::vector<Instance>> list_all_instances() override;
  Result<Page<Instance>> list_instances_page(const InstanceListFilter& filter,
                                             const std::optional<Uuid>& after,
                                             uint64_t limit) override;
  Result<std::vector<Instance>> list_instances_by_cn(const Uuid& cn_id) override;
  Result<std::vector<Instance>> list_instances_for_cn(const Uuid& cn_id) override;
  Result<std::vector<Instance>> list_instances_by_image(const Uuid& image_id) override;
  Result<std::vector<Instance>> list_instances_in_project(const Uuid& project_id) override;

  // The force flag matters to the deletable check alone; attached filesystems refuse the deletion
  // with or without it.
  Result<> delete_instance(const Uuid& id, bool force) override;
  // Asking for the shape the instance already has returns it unchanged, with no limit check and no
  // usage charge.
  Result<Instance> reshape_instance(const Uuid& id, uint32_t cpu, uint64_t memory_bytes) override;

  // The VPCs in vpc_ids are those whose port generation moves with the tags.
  Result<Instance> set_instance_tags(const Uuid& id, const InstanceTags& tags,
                                     std::span<const Uuid> vpc_ids) override;
  Result<Instance> set_instance_host_cn(const Uuid& id, const std::optional<Uuid>& cn_id) override;
  Result<> set_instance_brand(const Uuid& id, InstanceBrand brand) override;
  // True means the brand was written, and false that the instance already had one or is not hosted
  // on cn_id. An unknown id is an error, not false.
  Result<bool> backfill_instance_brand(const Uuid& id, InstanceBrand brand,
                                       const Uuid& cn_id) override;
  // Answers in the same way as the brand backfill, with the package in the role of the node.
  Result<bool> backfill_instance_traits(const Uuid& id, const std::optional<Uuid>& package_id,
                                        const Traits& traits) override;
  Result<Instance> repackage_instance(const Uuid& id, const Uuid& package_id,
                                      const Traits& traits) override;

  // The current state is checked against the expected kinds before the move is applied, so a
  // caller acting on an outdated state gets an error and the record stays as it was.
  Result<Instance> transition_instance_lifecycle(const Uuid& id,
                                                 std::span<const LifecycleStateKind> expected,
                                                 const LifecycleState& to) override;
  // The same move, with the guard asked first; its refusal comes back as a conflict.
  Result<Instance> transition_instance_lifecycle_guarded(
      const Uuid& id, std::span<const LifecycleStateKind> expected, const LifecycleState& to,
      const TransitionGuard& guard) override;

  // A null expected_billing_epoch skips the epoch check. Otherwise it must equal the current
  // epoch, which reads as 0 for a tenant with no stored standing. An accepted proof raises the
  // epoch by one, even when the status stays the same.
  Result<TenantStanding> apply_admission_proof(const Uuid& tenant_id, AdmissionProof proof,
                                               StandingActor actor,
                                               std::optional<uint64_t> expected_billing_epoch,
                                               AuditOutboxEntry audit) override;

 private:
  /// The one body of both creations; `adopt` is the warm-pool entry to take over, if any.
  Result<InstanceCreateResult> create_instance_inner(const Uuid& tenant_id, const Uuid& project_id,
                                                     const NewInstance& request,
                                                     const PlatformInstanceSpec& spec,
                                                     const std::optional<SandboxPoolAdopt>& adopt);

  // The frame must outlive this object, since each call goes through the reference.
  Frame& frame_;
};

}  // namespace corvel::store::mem
