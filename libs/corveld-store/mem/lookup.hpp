// How a family finds a record by its key under the lock it holds: a pointer into the table or map,
// or the store's `NotFound`.
//
//   const Vpc* vpc = TRY(owned(inner.net->vpcs, id, project, &Vpc::project_id));
//   ProvisioningJob* job = TRY(stored(inner.control->jobs.in_place(), id));
//   return copy_if_stored(inner.control->audit_outbox, id);  // none for a read that answers none
#pragma once

#include <functional>
#include <optional>
#include <type_traits>

#include "corvel-base/result.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store::mem {

inline Error not_found() {
  return Error::of(StoreError{StoreError::NotFound{}});
}

namespace detail {

/// The record under `key`, or null: a table's `find` gives a pointer, a map's an iterator.
template <class Map, class Key>
auto find_record(Map& map, const Key& key) {
  if constexpr (std::is_pointer_v<decltype(map.find(key))>) {
    return map.find(key);
  } else {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
  }
}

}  // namespace detail

/// The record under `key` in a table (const) or a map (as the map is), or NotFound.
template <class Map, class Key>
auto stored(Map& map, const Key& key) -> Result<decltype(detail::find_record(map, key))> {
  auto* found = detail::find_record(map, key);
  if (!found) return not_found();
  return found;
}

/// The record under `key` when `parent` owns it, as `owner` (a member or a function of the
/// record) says. A record of another tenant or project is NotFound, as a missing one is, so a
/// caller learns nothing of what is not theirs.
template <class Map, class Key, class Parent, class Owner>
auto owned(Map& map, const Key& key, const Parent& parent, Owner&& owner)
    -> Result<decltype(detail::find_record(map, key))> {
  auto* found = detail::find_record(map, key);
  if (!found || !(std::invoke(owner, *found) == parent)) return not_found();
  return found;
}

/// A copy of the record under `key`, or none: for the reads that answer none instead of NotFound.
template <class Map, class Key>
auto copy_if_stored(const Map& map, const Key& key)
    -> std::optional<std::remove_cvref_t<decltype(*detail::find_record(map, key))>> {
  if (const auto* found = detail::find_record(map, key)) return *found;
  return std::nullopt;
}

}  // namespace corvel::store::mem
