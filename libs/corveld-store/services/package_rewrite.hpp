// The refusal of a package update that would supersede a version written by a newer control
// plane, whose classes this version reads as unknown.
#pragma once

#include <cstdint>
#include <string_view>

#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

StoreError unknown_class_conflict(std::string_view name, uint32_t version);

}  // namespace corvel::store
