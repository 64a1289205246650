#include "corveld-store/storage/record_types.hpp"

#include "corveld-store/storage/apply_disposition.hpp"

namespace corvel::store {

std::span<const RecordType> storage_record_types() {
  // clang-format off
  static constexpr RecordType types[] = {
      listed<DorvadApplyDisposition>("DorvadApplyDisposition"),
  };
  // clang-format on
  return types;
}

}  // namespace corvel::store
