// The tenancy library's record types, for the model's generic test.
#pragma once

#include "corveld-store/base/record_types.hpp"

namespace corvel::store {

std::span<const RecordType> tenancy_record_types();

}  // namespace corvel::store
