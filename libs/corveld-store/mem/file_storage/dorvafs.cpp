// The file-storage deployments, their certificate authority and their certificate streams.
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/file_storage/file_storage_family.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/certificate_versions.hpp"
#include "corveld-store/mem/routines/record_name.hpp"
#include "corveld-store/mem/state/storage.hpp"

namespace corvel::store::mem {

std::unique_ptr<FileStorageStore> make_file_storage_store(Frame& frame) {
  return std::make_unique<MemFileStorage>(frame);
}

uint32_t dorvafs_keyspace_clears(const FileStorageStore& family) {
  // The cast is not checked at run time, so passing another implementation of `FileStorageStore`
  // would be undefined behaviour.
  return static_cast<const MemFileStorage&>(family).keyspace_clears();
}

Result<DorvafsDeployment> MemFileStorage::create_dorvafs_deployment(DorvafsDeployment deployment) {
  // The name check needs nothing from the store, so it is passed as a step of its own that does
  // not receive `Inner`.
  return frame_.change(
      writes("create_dorvafs_deployment"),
      [&] { return check_record_name("dorvafs_deployment", deployment.name); },
      [&](Inner& inner) -> Result<DorvafsDeployment> {
        auto& deployments = inner.storage->dorvafs_deployments;
        // A second create with the same id is refused here, so it cannot replace the stored
        // deployment. `put` may refuse as well, and `TRY` passes that on.
        if (deployments.contains(deployment.id)) return dorvafs_deployment_exists(deployment);
        TRY(deployments.put(deployment.id, deployment));
        return deployment;
      });
}

Result<DorvafsDeployment> MemFileStorage::get_dorvafs_deployment(const Uuid& id) {
  return frame_.look(reads("get_dorvafs_deployment"),
                     [&](const Inner& inner) -> Result<DorvafsDeployment> {
                       return *TRY(stored(inner.storage->dorvafs_deployments, id));
                     });
}

Result<std::optional<DorvafsDeployment>> MemFileStorage::get_dorvafs_deployment_by_name(
    std::string_view name) {
  return frame_.look(reads("get_dorvafs_deployment_by_name"),
                     [&](const Inner& inner) -> Result<std::optional<DorvafsDeployment>> {
                       const auto& deployments = inner.storage->dorvafs_deployments;
                       // The lookup takes two steps, from name to id and from id to record.
                       const Uuid* id = deployments.dorvafs_deployment_names.find(name);
                       // An unknown name is a success with an empty value, whereas
                       // `get_dorvafs_deployment` answers an unknown id with an error. Callers
                       // have to test the optional as well as the result.
                       if (!id) return std::nullopt;
                       return copy_if_stored(deployments, *id);
                     });
}

Result<std::vector<DorvafsDeployment>> MemFileStorage::list_dorvafs_deployments() {
  return frame_.look(reads("list_dorvafs_deployments"),
                     [&](const Inner& inner) -> Result<std::vector<DorvafsDeployment>> {
                       std::vector<DorvafsDeployment> all;
                       for (const auto& [id, d] : inner.storage->dorvafs_deployments) {
                         all.push_back(d);
                       }
                       return all;
                     });
}

Result<DorvafsDeployment> MemFileStorage::update_dorvafs_deployment(const Uuid& id,
                                                                    DorvafsDeploymentChange change,
                                                                    Time now) {
  return frame_.change(writes("update_dorvafs_deployment"),
                       [&](Inner& inner) -> Result<DorvafsDeployment> {
                         auto& deployments = inner.storage->dorvafs_deployments;
                         // Works on a copy, so a change that `apply` refuses leaves the stored
                         // deployment as it was.
                         DorvafsDeployment changed = *TRY(stored(deployments, id));
                         TRY(changed.apply(std::move(change), now));
                         TRY(deployments.put(id, changed));
                         return changed;
                       });
}

Result<> MemFileStorage::delete_dorvafs_deployment(const Uuid& id) {
  return frame_.change(writes("delete_dorvafs_deployment"), [&](Inner& inner) -> Result<> {
    auto& deployments = inner.storage->dorvafs_deployments;
    const DorvafsDeployment* deployment = deployments.find(id);
    // A deployment that is already gone counts as deleted, which lets a caller repeat the call.
    if (!deployment) return {};
    // The deployment itself decides whether it may go, and this must come before the erase: the
    // pointer refers to the stored record and may not be used afterwards.
    TRY(deployment->check_deletable());
    deployments.erase(id);
    return {};
  });
}

// Removes a deployment on behalf of the operation that is destroying it. The result tells whether
// this call removed the last deployment, not whether it removed one: false also means that the
// deployment was already gone or that others remain.
Result<bool> MemFileStorage::retire_dorvafs_deployment(const Uuid& id, const Uuid& operation_id) {
  return frame_.change(writes("retire_dorvafs_deployment"), [&](Inner& inner) -> Result<bool> {
    auto& deployments = inner.storage->dorvafs_deployments;
    const DorvafsDeployment* deployment = deployments.find(id);
    if (!deployment) return false;
    // An operation that the deployment does not accept as its destroyer is refused with the record
    // still in place.
    TRY(deployment->require_destroyer(operation_id));
    deployments.erase(id);
    // With deployments A and B stored, retiring A returns false and leaves the counter alone;
    // retiring B empties the table, adds one and returns true. Retiring B again stops at the
    // lookup above, so the same clearing is not counted twice.
    if (!deployments.empty()) return false;
    // The counter stands beside the lock; it moves only with the removal of the last one.
    keyspace_clears_.fetch_add(1, std::memory_order_relaxed);
    return true;
  });
}

Result<std::optional<FdbCaRecord>> MemFileStorage::get_dorvafs_ca() {
  return frame_.look(reads("get_dorvafs_ca"),
                     [&](const Inner& inner) -> Result<std::optional<FdbCaRecord>> {
                       // Having no authority yet is a normal answer, given as an empty optional
                       // and not as an error.
                       return inner.storage->dorvafs_ca;
                     });
}

Result<FdbCaRecord> MemFileStorage::get_or_create_dorvafs_ca(FdbCaRecord candidate) {
  return frame_.change(
      writes("get_or_create_dorvafs_ca"), [&](Inner& inner) -> Result<FdbCaRecord> {
        // Looking for an authority and filling the slot happen in one change, so two callers
        // cannot both install their own. A caller must go on with the record returned, which need
        // not be its candidate.
        return fill_authority_once(inner.storage->dorvafs_ca, std::move(candidate));
      });
}

Result<CertificateBundle> MemFileStorage::put_dorvafs_cert_bundle(DorvafsCertStream stream,
                                                                  NewCertificateBundle bundle) {
  return frame_.change(writes("put_dorvafs_cert_bundle"),
                       [&](Inner& inner) -> Result<CertificateBundle> {
                         // The subscript makes an empty entry for a stream seen for the first
                         // time, so its first bundle needs no preparation.
                         return add_bundle_version(inner.storage->dorvafs_cert_bundles[stream],
                                                   stream.key(), std::move(bundle));
                       });
}

Result<std::optional<CertificateBundle>> MemFileStorage::get_latest_dorvafs_cert_bundle(
    const DorvafsCertStream& stream) {
  return frame_.look(
      reads("get_latest_dorvafs_cert_bundle"),
      [&](const Inner& inner) -> Result<std::optional<CertificateBundle>> {
        // A read has to look the stream up without making an entry, so the subscript used when
        // adding a bundle is not an option here.
        return newest_bundle(detail::find_record(inner.storage->dorvafs_cert_bundles, stream));
      });
}

Result<> MemFileStorage::set_dorvafs_cert_newest_key(DorvafsCertStream stream, const Uuid& key_id) {
  return frame_.change(writes("set_dorvafs_cert_newest_key"), [&](Inner& inner) -> Result<> {
    // The latest call wins, whether or not the stream had a key. The key id is stored as given,
    // without comparing it with the stream's bundles.
    inner.storage->dorvafs_cert_newest_keys.insert_or_assign(stream, key_id);
    return {};
  });
}

Result<std::optional<Uuid>> MemFileStorage::get_dorvafs_cert_newest_key(
    const DorvafsCertStream& stream) {
  return frame_.look(reads("get_dorvafs_cert_newest_key"),
                     [&](const Inner& inner) -> Result<std::optional<Uuid>> {
                       // A stream for which no key was set gives an empty optional.
                       return copy_if_stored(inner.storage->dorvafs_cert_newest_keys, stream);
                     });
}

}  // namespace corvel::store::mem
