#include "corveld-store/mem/core/table.hpp"

#include <string>

#include "corveld-store/base/store_error.hpp"

namespace corvel::store::mem {

Error table_missing() {
  return Error::of(StoreError{StoreError::NotFound{}});
}

Error table_stale(std::string_view table, std::string_view index, std::string_view what) {
  return Error::of(
      StoreError{StoreError::Backend{fmt::format("index {} of {} {}", index, table, what)}});
}

}  // namespace corvel::store::mem
