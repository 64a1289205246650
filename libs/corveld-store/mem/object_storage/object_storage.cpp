// The registered storage clusters, the tenant storage binding and the image object store.
#include <algorithm>

#include "corveld-store/contract/object_storage_store.hpp"
#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/frame.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/record_name.hpp"
#include "corveld-store/mem/state/infra.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/storage/dorvad_placement.hpp"

namespace corvel::store::mem {
namespace {

// Keeps nothing of its own: reads go through the frame's `look` and writes through its `change`,
// under hooks that carry the method's name, and the answers are values rather than pointers into
// the state. A new method has to take the same way, as `Inner` is reached nowhere else here.
class MemObjectStorage final : public ObjectStorageStore {
 public:
  explicit MemObjectStorage(Frame& frame) : frame_(frame) {}

  Result<StorageCluster> create_storage_cluster(NewStorageCluster request) override;
  Result<> delete_storage_cluster(const Uuid& id) override;
  Result<StorageCluster> get_storage_cluster(const Uuid& id) override;
  Result<StorageCluster> get_storage_cluster_by_name(std::string_view name) override;
  Result<std::vector<StorageCluster>> list_storage_clusters() override;
  Result<Page<StorageCluster>> list_storage_clusters_page(std::optional<Uuid> after,
                                                          uint64_t limit) override;
  Result<StorageCluster> update_storage_cluster_status(const Uuid& id, StorageClusterStatus status,
                                                       Time observed_at) override;
  Result<StorageCluster> update_storage_cluster_endpoint(const Uuid& id,
                                                         std::string endpoint) override;
  Result<StorageCluster> update_storage_cluster_presigner(
      const Uuid& id, std::optional<std::string> s3_endpoint,
      std::optional<std::string> access_key_id, std::optional<Secret> secret_access_key) override;
  Result<StorageCluster> update_storage_cluster_fingerprint(
      const Uuid& id, ClusterFingerprint fingerprint) override;
  Result<StorageCluster> update_storage_cluster_public_s3_endpoint(
      const Uuid& id, std::optional<std::string> public_s3_endpoint) override;
  Result<Tenant> set_tenant_storage_binding(const Uuid& tenant_id, const Uuid& workspace_id,
                                            const Uuid& storage_cluster_id) override;
  Result<Tenant> clear_tenant_storage_binding(const Uuid& tenant_id) override;
  Result<std::optional<ImageObjectStore>> get_image_object_store() override;
  Result<> set_image_object_store(ImageObjectStore store) override;

 private:
  /// Edits the fields of the cluster under `id` that no index keys, and answers a copy.
  template <class Edit>
  Result<StorageCluster> edit_cluster(const Hooks& hooks, const Uuid& id, Edit&& edit) {
    return frame_.change(hooks, [&](Inner& inner) -> Result<StorageCluster> {
      // The row is handed out for editing in place, so `edit` must leave the name alone:
      // `storage_cluster_names` finds clusters by it and would go on leading from the old one.
      // With no cluster under `id`, TRY returns the error and `edit` does not run.
      StorageCluster* cluster = TRY(stored(inner.infra->storage_clusters.in_place(), id));
      edit(*cluster);
      return *cluster;
    });
  }

  // A reference, so the frame has to outlive this store.
  Frame& frame_;
};

}  // namespace

std::unique_ptr<ObjectStorageStore> make_object_storage_store(Frame& frame) {
  return std::make_unique<MemObjectStorage>(frame);
}

Result<StorageCluster> MemObjectStorage::create_storage_cluster(NewStorageCluster request) {
  // Drawn before the change begins, so an id is used up even when the name is refused.
  const Uuid id = frame_.random_uuid();
  // The name check is a step of its own and has to come before the write, which moves `request`
  // away.
  return frame_.change(
      writes("create_storage_cluster"),
      [&] { return check_record_name("storage_cluster", request.name); },
      [&](Inner& inner) -> Result<StorageCluster> {
        auto cluster = new_storage_cluster(id, std::move(request), frame_.now());
        TRY(inner.infra->storage_clusters.put(id, cluster));
        return cluster;
      });
}

Result<> MemObjectStorage::delete_storage_cluster(const Uuid& id) {
  return frame_.change(writes("delete_storage_cluster"), [&](Inner& inner) -> Result<> {
    // What `erase` finds is not looked at, so deleting an id that has no cluster succeeds as well
    // and the call can be repeated.
    inner.infra->storage_clusters.erase(id);
    return {};
  });
}

Result<StorageCluster> MemObjectStorage::get_storage_cluster(const Uuid& id) {
  return frame_.look(reads("get_storage_cluster"),
                     [&](const Inner& inner) -> Result<StorageCluster> {
                       // Copied out inside `look`, so that the caller holds nothing of the store's
                       // once it returns.
                       return *TRY(stored(inner.infra->storage_clusters, id));
                     });
}

Result<StorageCluster> MemObjectStorage::get_storage_cluster_by_name(std::string_view name) {
  return frame_.look(reads("get_storage_cluster_by_name"),
                     [&](const Inner& inner) -> Result<StorageCluster> {
                       const auto& clusters = inner.infra->storage_clusters;
                       // Two steps, from the name to the id and from the id to the row. An unknown
                       // name ends at the first with `not_found`.
                       const Uuid* id = clusters.storage_cluster_names.find(name);
                       if (!id) return not_found();
                       return *TRY(stored(clusters, *id));
                     });
}

Result<std::vector<StorageCluster>> MemObjectStorage::list_storage_clusters() {
  return frame_.look(reads("list_storage_clusters"),
                     [&](const Inner& inner) -> Result<std::vector<StorageCluster>> {
                       std::vector<StorageCluster> all;
                       for (const auto& [id, c] : inner.infra->storage_clusters) all.push_back(c);
                       // Put in order of name, since the table is walked in its own order and not
                       // in that one.
                       std::ranges::sort(all, {}, [](const auto& c) { return c.shown.name; });
                       return all;
                     });
}

Result<Page<StorageCluster>> MemObjectStorage::list_storage_clusters_page(std::optional<Uuid> after,
                                                                          uint64_t limit) {
  return frame_.look(
      reads("list_storage_clusters_page"), [&](const Inner& inner) -> Result<Page<StorageCluster>> {
        // The cursor is a cluster's id and not its name, so the order of the full list above is
        // not to be expected here.
        return index_page<StorageCluster>(inner.infra->storage_clusters, after, limit, MAX_PAGE);
      });
}

Result<StorageCluster> MemObjectStorage::update_storage_cluster_status(const Uuid& id,
                                                                       StorageClusterStatus status,
                                                                       Time observed_at) {
  return edit_cluster(writes("update_storage_cluster_status"), id, [&](StorageCluster& c) {
    // The time is the caller's, that of the observation, and is stored even when the status stays
    // the same.
    c.shown.status = status;
    c.shown.last_observed_at = observed_at;
  });
}

Result<StorageCluster> MemObjectStorage::update_storage_cluster_endpoint(const Uuid& id,
                                                                         std::string endpoint) {
  return edit_cluster(writes("update_storage_cluster_endpoint"), id,
                      [&](StorageCluster& c) { c.shown.endpoint = std::move(endpoint); });
}

Result<StorageCluster> MemObjectStorage::update_storage_cluster_presigner(
    const Uuid& id, std::optional<std::string> s3_endpoint,
    std::optional<std::string> access_key_id, std::optional<Secret> secret_access_key) {
  const Hooks hooks = writes("update_storage_cluster_presigner");
  // Checked before the change is entered: a pair that is refused touches nothing, and its error
  // comes first even when there is no cluster under `id`.
  if (auto paired = check_presigner_pair(access_key_id, secret_access_key); !paired) {
    return std::move(paired.error());
  }
  return edit_cluster(hooks, id, [&](StorageCluster& c) {
    // Absence means two things here. Without an `s3_endpoint` the one held stays, whereas the key
    // id and the secret are overwritten by what is given, so absent ones clear what was stored.
    if (s3_endpoint) c.shown.s3_endpoint = std::move(s3_endpoint);
    c.shown.presigner_access_key_id = std::move(access_key_id);
    // The secret lies on the cluster itself and not in `shown`, where the other fields edited here
    // are.
    c.presigner_secret_access_key = std::move(secret_access_key);
  });
}

Result<StorageCluster> MemObjectStorage::update_storage_cluster_fingerprint(
    const Uuid& id, ClusterFingerprint fingerprint) {
  return edit_cluster(writes("update_storage_cluster_fingerprint"), id, [&](StorageCluster& c) {
    c.shown.fingerprint = std::move(fingerprint);
    // Taken from the frame's clock, unlike the status, for which the caller brings the time.
    c.shown.fingerprint_changed_at = frame_.now();
  });
}

Result<StorageCluster> MemObjectStorage::update_storage_cluster_public_s3_endpoint(
    const Uuid& id, std::optional<std::string> public_s3_endpoint) {
  // Absent means clear it, which needs no check. A given endpoint has to pass before the change is
  // entered, so a bad one leaves the cluster as it was.
  if (public_s3_endpoint) {
    if (auto valid = validate_public_s3_endpoint(*public_s3_endpoint); !valid) {
      return std::move(valid.error());
    }
  }
  return edit_cluster(
      writes("update_storage_cluster_public_s3_endpoint"), id,
      [&](StorageCluster& c) { c.shown.public_s3_endpoint = std::move(public_s3_endpoint); });
}

Result<Tenant> MemObjectStorage::set_tenant_storage_binding(const Uuid& tenant_id,
                                                            const Uuid& workspace_id,
                                                            const Uuid& storage_cluster_id) {
  return frame_.change(writes("set_tenant_storage_binding"), [&](Inner& inner) -> Result<Tenant> {
    Tenant* tenant = TRY(stored(inner.tenancy->tenants.in_place(), tenant_id));
    // The rules of binding are in `bind_storage`; when it refuses, TRY returns its error and no
    // tenant is answered.
    TRY(bind_storage(*tenant, workspace_id, storage_cluster_id));
    return *tenant;
  });
}

Result<Tenant> MemObjectStorage::clear_tenant_storage_binding(const Uuid& tenant_id) {
  return frame_.change(writes("clear_tenant_storage_binding"), [&](Inner& inner) -> Result<Tenant> {
    Tenant* tenant = TRY(stored(inner.tenancy->tenants.in_place(), tenant_id));
    TRY(clear_storage_binding(*tenant));
    return *tenant;
  });
}

Result<std::optional<ImageObjectStore>> MemObjectStorage::get_image_object_store() {
  return frame_.look(reads("get_image_object_store"),
                     [&](const Inner& inner) -> Result<std::optional<ImageObjectStore>> {
                       // With no store set this is an empty optional, which is an answer and not
                       // an error.
                       return inner.infra->image_object_store;
                     });
}

Result<> MemObjectStorage::set_image_object_store(ImageObjectStore store) {
  return frame_.change(writes("set_image_object_store"), [&](Inner& inner) -> Result<> {
    // One value for the whole state, replaced as a whole: fields of the former one are not merged
    // in.
    inner.infra->image_object_store = std::move(store);
    return {};
  });
}

}  // namespace corvel::store::mem
