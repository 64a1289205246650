// The factories of the store's families, one line each, which `MemStore` calls. A family's class
// is declared and defined in its own room of this folder (`control/`, `tenancy/`, ...); its
// interface is declared ahead in the contract's `store.hpp` and its operations' signatures are
// written in the contract and once there.
#pragma once

#include <memory>

#include "corveld-store/contract/store.hpp"

namespace corvel::store::mem {

class Frame;

std::unique_ptr<JobStore> make_job_store(Frame& frame);
std::unique_ptr<SettingsStore> make_settings_store(Frame& frame);
std::unique_ptr<AuditStore> make_audit_store(Frame& frame);
std::unique_ptr<MetaStore> make_meta_store(Frame& frame);
std::unique_ptr<TenancyStore> make_tenancy_store(Frame& frame);
std::unique_ptr<LimitsStore> make_limits_store(Frame& frame);
std::unique_ptr<ImageStore> make_image_store(Frame& frame);

// Users and keys, and signup.
std::unique_ptr<IdentityStore> make_identity_store(Frame& frame);
std::unique_ptr<SignupStore> make_signup_store(Frame& frame);

// Compute nodes and their workloads.
std::unique_ptr<ComputeNodeStore> make_compute_node_store(Frame& frame);
std::unique_ptr<BootRecordStore> make_boot_record_store(Frame& frame);
std::unique_ptr<PlacementStore> make_placement_store(Frame& frame);
std::unique_ptr<InstanceStore> make_instance_store(Frame& frame);
// The network area's families.
std::unique_ptr<VpcStore> make_vpc_store(Frame& frame);
std::unique_ptr<NicStore> make_nic_store(Frame& frame);
std::unique_ptr<InfraStore> make_infra_store(Frame& frame);
std::unique_ptr<EdgeStore> make_edge_store(Frame& frame);
std::unique_ptr<ExternalAddressStore> make_external_address_store(Frame& frame);

// Sandboxes and their templates.
std::unique_ptr<SandboxStore> make_sandbox_store(Frame& frame);
std::unique_ptr<SandboxTemplateStore> make_sandbox_template_store(Frame& frame);

// Instances, their disks and their migrations.
std::unique_ptr<DiskStore> make_disk_store(Frame& frame);
std::unique_ptr<MigrationStore> make_migration_store(Frame& frame);

// The data center as a whole.
std::unique_ptr<ClusterStore> make_cluster_store(Frame& frame);

// Billing and metering.
std::unique_ptr<BillingStore> make_billing_store(Frame& frame);
std::unique_ptr<MeteringStore> make_metering_store(Frame& frame);

// Object and file storage.
std::unique_ptr<DorvadStore> make_dorvad_store(Frame& frame);
std::unique_ptr<ObjectStorageStore> make_object_storage_store(Frame& frame);
std::unique_ptr<FileStorageStore> make_file_storage_store(Frame& frame);
/// How often the last file-storage deployment was retired, which clears the keyspace; `family` is
/// the one `make_file_storage_store` made.
uint32_t dorvafs_keyspace_clears(const FileStorageStore& family);

}  // namespace corvel::store::mem
