// The name check of the network's records, run before the lock: `check_basics` under the record
// kind's label, at most 63 bytes, "/" refused; a failure is the conflict carrying its text.
#pragma once

#include <string_view>

#include "corvel-base/result.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/base/validate.hpp"

namespace corvel::store::mem {

inline constexpr size_t RECORD_NAME_BYTES = 63;

inline Result<> check_record_name(std::string_view label, std::string_view name) {
  if (auto checked = check_basics(label, name, RECORD_NAME_BYTES, false); !checked)
    return as_store_error(checked.error());
  return {};
}

}  // namespace corvel::store::mem
