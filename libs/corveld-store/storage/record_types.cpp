#include "corveld-store/storage/record_types.hpp"

#include "corveld-store/storage/apply_disposition.hpp"

namespace corvel::store {

std::span<const RecordType> storage_record_types() {
  static constexpr RecordType types[] = {
      listed<DorvadApplyDisposition>("DorvadApplyDisposition"),
  };
  return types;
}

}  // namespace corvel::store
