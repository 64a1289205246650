// How a family finds a record by its key: a pointer into the map under the lock held, or the
// store's `NotFound`.
//
//   ProvisioningJob* job = TRY(stored(inner.control->jobs, id));
#pragma once

#include "corvel-base/result.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store::mem {

inline Error not_found() {
  return Error::of(StoreError{StoreError::NotFound{}});
}

template <class Map, class Key>
auto stored(Map& map, const Key& key) -> Result<decltype(&map.find(key)->second)> {
  const auto found = map.find(key);
  if (found == map.end()) return not_found();
  return &found->second;
}

}  // namespace corvel::store::mem
