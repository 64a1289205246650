/*
 * Declares the accessor for the list of control record types.
 */
#pragma once

#include "corveld-store/base/record_types.hpp"

namespace corvel::store {

std::span<const RecordType> control_record_types();

}  // namespace corvel::store
