// The file-storage deployments, their authority and certificate streams as the in-memory store
// keeps them, in `StorageArea`; dorvafs.cpp holds the bodies.
#pragma once

#include "corveld-store/contract/file_storage_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

class MemFileStorage final : public FileStorageStore {
 public:
  explicit MemFileStorage(Frame& frame) : frame_(frame) {}

  Result<DorvafsDeployment> create_dorvafs_deployment(DorvafsDeployment deployment) override;
  Result<DorvafsDeployment> get_dorvafs_deployment(const Uuid& id) override;
  Result<std::optional<DorvafsDeployment>> get_dorvafs_deployment_by_name(
      std::string_view name) override;
  Result<std::vector<DorvafsDeployment>> list_dorvafs_deployments() override;
  Result<DorvafsDeployment> update_dorvafs_deployment(const Uuid& id,
                                                      DorvafsDeploymentChange change,
                                                      Time now) override;
  Result<> delete_dorvafs_deployment(const Uuid& id) override;
  Result<bool> retire_dorvafs_deployment(const Uuid& id, const Uuid& operation_id) override;
  Result<std::optional<FdbCaRecord>> get_dorvafs_ca() override;
  Result<FdbCaRecord> get_or_create_dorvafs_ca(FdbCaRecord candidate) override;
  Result<CertificateBundle> put_dorvafs_cert_bundle(DorvafsCertStream stream,
                                                    NewCertificateBundle bundle) override;
  Result<std::optional<CertificateBundle>> get_latest_dorvafs_cert_bundle(
      const DorvafsCertStream& stream) override;
  Result<> set_dorvafs_cert_newest_key(DorvafsCertStream stream, const Uuid& key_id) override;
  Result<std::optional<Uuid>> get_dorvafs_cert_newest_key(const DorvafsCertStream& stream) override;

 private:
  Frame& frame_;
};

}  // namespace corvel::store::mem
