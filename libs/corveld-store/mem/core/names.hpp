// The name indexes: (parent, name) -> id, or name -> id for a name that is unique store-wide.
// The refusal of a taken name differs between record kinds, so the caller gives it.
//
//   TRY(claim_name(compute.instance_names, {project, name}, id, [&] {
//     return Error::of(StoreError{StoreError::NameTaken{...}});
//   }));
#pragma once

#include <utility>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/mem/core/hash.hpp"

namespace corvel::store::mem {

template <class Key>
using NameIndex = HashMap<Key, Uuid>;

/// Whether `key` is free for `id`: unheld, or already held by `id` itself.
template <class Key>
bool name_free_for(const NameIndex<Key>& index, const Key& key, const Uuid& id) {
  const auto found = index.find(key);
  return found == index.end() || found->second == id;
}

/// Files `id` under `key`, or gives `taken()` when another id holds it.
template <class Key, class Taken>
Result<> claim_name(NameIndex<Key>& index, Key key, const Uuid& id, Taken&& taken) {
  if (!name_free_for(index, key, id)) return taken();
  index.insert_or_assign(std::move(key), id);
  return {};
}

/// Drops `key` when `id` holds it, and leaves another id's entry alone.
template <class Key>
void release_name(NameIndex<Key>& index, const Key& key, const Uuid& id) {
  if (const auto found = index.find(key); found != index.end() && found->second == id) {
    index.erase(found);
  }
}

/// Moves `id` from `from` to `to`; when `to` is held by another id nothing changes.
template <class Key, class Taken>
Result<> rename_name(NameIndex<Key>& index, const Key& from, Key to, const Uuid& id,
                     Taken&& taken) {
  if (from == to) return {};
  TRY(claim_name(index, std::move(to), id, taken));
  release_name(index, from, id);
  return {};
}

}  // namespace corvel::store::mem
