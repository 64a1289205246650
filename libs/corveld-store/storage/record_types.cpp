#include "corveld-store/storage/record_types.hpp"

#include "corveld-store/storage/apply_disposition.hpp"
#include "corveld-store/storage/dorvafs_plan.hpp"
#include "corveld-store/storage/dorvafs_secrets.hpp"

namespace corvel::store {

std::span<const RecordType> storage_record_types() {
  // clang-format off
  static constexpr RecordType types[] = {
      listed<DorvadApplyDisposition>("DorvadApplyDisposition"),
      listed<DorvafsClusterSecrets>("DorvafsClusterSecrets"),
      listed<DorvafsNetwork>("DorvafsNetwork"),
      listed<NewDorvafsMaster>("NewDorvafsMaster"),
      listed<NewDorvafsStorageNode>("NewDorvafsStorageNode"),
      listed<NewDorvafsDeployment>("NewDorvafsDeployment"),
  };
  // clang-format on
  return types;
}

}  // namespace corvel::store
