/*
 * Defines the virtual destructors of `Store` and of the family interfaces it hands out; no other
 * behaviour lives here. `store.hpp` only declares the families ahead, and a destructor can be
 * defined only for a complete class, so each family's own header has to be included before its
 * line below.
 */
#include "corveld-store/contract/store.hpp"

#include "corveld-store/contract/audit_store.hpp"
#include "corveld-store/contract/billing_store.hpp"
#include "corveld-store/contract/boot_record_store.hpp"
#include "corveld-store/contract/cluster_store.hpp"
#include "corveld-store/contract/compute_node_store.hpp"
#include "corveld-store/contract/disk_store.hpp"
#include "corveld-store/contract/dorvad_store.hpp"
#include "corveld-store/contract/edge_store.hpp"
#include "corveld-store/contract/external_address_store.hpp"
#include "corveld-store/contract/file_storage_store.hpp"
#include "corveld-store/contract/identity_store.hpp"
#include "corveld-store/contract/image_store.hpp"
#include "corveld-store/contract/infra_store.hpp"
#include "corveld-store/contract/instance_store.hpp"
#include "corveld-store/contract/job_store.hpp"
#include "corveld-store/contract/limits_store.hpp"
#include "corveld-store/contract/meta_store.hpp"
#include "corveld-store/contract/metering_store.hpp"
#include "corveld-store/contract/migration_store.hpp"
#include "corveld-store/contract/nic_store.hpp"
#include "corveld-store/contract/object_storage_store.hpp"
#include "corveld-store/contract/placement_store.hpp"
#include "corveld-store/contract/sandbox_store.hpp"
#include "corveld-store/contract/sandbox_template_store.hpp"
#include "corveld-store/contract/settings_store.hpp"
#include "corveld-store/contract/signup_store.hpp"
#include "corveld-store/contract/tenancy_store.hpp"
#include "corveld-store/contract/vpc_store.hpp"

namespace corvel::store {

// The interfaces' destructors live here, so that each has one home for its table.
Store::~Store() = default;
AuditStore::~AuditStore() = default;
JobStore::~JobStore() = default;
MetaStore::~MetaStore() = default;
// Each other member of `SettingsStore` is pure virtual, so under the Itanium C++ ABI this
// definition is what makes the compiler emit the class's vtable and type info in this object file.
SettingsStore::~SettingsStore() = default;
IdentityStore::~IdentityStore() = default;
SignupStore::~SignupStore() = default;
// Deleting an implementation through a `TenancyStore` pointer runs the implementation's destructor
// first and then this empty one.
TenancyStore::~TenancyStore() = default;
LimitsStore::~LimitsStore() = default;
ImageStore::~ImageStore() = default;
ClusterStore::~ClusterStore() = default;
BillingStore::~BillingStore() = default;
MeteringStore::~MeteringStore() = default;

// Compute nodes and their workloads.
ComputeNodeStore::~ComputeNodeStore() = default;
BootRecordStore::~BootRecordStore() = default;
PlacementStore::~PlacementStore() = default;
InstanceStore::~InstanceStore() = default;

// The network area's families.
VpcStore::~VpcStore() = default;
NicStore::~NicStore() = default;
InfraStore::~InfraStore() = default;
EdgeStore::~EdgeStore() = default;
ExternalAddressStore::~ExternalAddressStore() = default;

// Sandboxes and their templates.
SandboxStore::~SandboxStore() = default;
// Defaulted outside the class, the destructor is not inline: the same line in the header would be
// defined again in each source file that includes it and break the link.
SandboxTemplateStore::~SandboxTemplateStore() = default;

// Instances, their disks and their migrations.
DiskStore::~DiskStore() = default;
MigrationStore::~MigrationStore() = default;

// Object and file storage.
DorvadStore::~DorvadStore() = default;
ObjectStorageStore::~ObjectStorageStore() = default;
// A new family needs its include and its destructor here too; without the definition, a program
// that builds an implementation of it fails to link.
FileStorageStore::~FileStorageStore() = default;

}  // namespace corvel::store
