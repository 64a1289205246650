// The storage clusters that registered with the control plane, by id and by name, with what
// they report and what an operator changes of them; the binding of a tenant to a storage
// workspace on one of them; and the object store that built images go to. No answer's error
// carries a cluster's admin token or presigner secret.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/secret.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/contract/page.hpp"
#include "corveld-store/infra/opaque_records.hpp"
#include "corveld-store/infra/storage_cluster.hpp"
#include "corveld-store/tenancy/tenant.hpp"

namespace corvel::store {

class ObjectStorageStore {
 public:
  virtual ~ObjectStorageStore();

  /// Refused when the name (byte for byte) is taken; the id is the store's.
  virtual Result<StorageCluster> create_storage_cluster(NewStorageCluster request) = 0;
  /// An id that is not stored is a success; tenants bound to the cluster keep their binding.
  virtual Result<> delete_storage_cluster(const Uuid& id) = 0;
  virtual Result<StorageCluster> get_storage_cluster(const Uuid& id) = 0;
  virtual Result<StorageCluster> get_storage_cluster_by_name(std::string_view name) = 0;
  /// By name, in byte order.
  virtual Result<std::vector<StorageCluster>> list_storage_clusters() = 0;
  virtual Result<Page<StorageCluster>> list_storage_clusters_page(std::optional<Uuid> after,
                                                                  uint64_t limit) = 0;

  /// At the caller's time, also when it is earlier than the stored one.
  virtual Result<StorageCluster> update_storage_cluster_status(const Uuid& id,
                                                               StorageClusterStatus status,
                                                               Time observed_at) = 0;
  virtual Result<StorageCluster> update_storage_cluster_endpoint(const Uuid& id,
                                                                 std::string endpoint) = 0;
  /// Both credentials set or both cleared; an absent `s3_endpoint` keeps the stored one.
  virtual Result<StorageCluster> update_storage_cluster_presigner(
      const Uuid& id, std::optional<std::string> s3_endpoint,
      std::optional<std::string> access_key_id, std::optional<Secret> secret_access_key) = 0;
  /// Stamped with the store's clock on every call.
  virtual Result<StorageCluster> update_storage_cluster_fingerprint(
      const Uuid& id, ClusterFingerprint fingerprint) = 0;
  /// An HTTPS origin; none clears it.
  virtual Result<StorageCluster> update_storage_cluster_public_s3_endpoint(
      const Uuid& id, std::optional<std::string> public_s3_endpoint) = 0;

  /// Once: a tenant with either half of a binding is refused. The cluster is not looked up.
  virtual Result<Tenant> set_tenant_storage_binding(const Uuid& tenant_id, const Uuid& workspace_id,
                                                    const Uuid& storage_cluster_id) = 0;
  virtual Result<Tenant> clear_tenant_storage_binding(const Uuid& tenant_id) = 0;

  virtual Result<std::optional<ImageObjectStore>> get_image_object_store() = 0;
  /// Replaces what the slot held.
  virtual Result<> set_image_object_store(ImageObjectStore store) = 0;
};

}  // namespace corvel::store
