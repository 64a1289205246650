// Layered metadata: entries kept per object of a scope (silo, tenant, project, instance), and a
// generation per object that moves by one with every change to its entries, so that a reader
// can tell a view it realized is stale. The objects themselves are not looked up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/base/managed_identity.hpp"
#include "corveld-store/control/meta.hpp"

namespace corvel::store {

class MetaStore {
 public:
  virtual ~MetaStore();

  /// Stores `value` as given under a key that `validate_meta_key` accepts for the scope, and
  /// gives the object's new generation.
  virtual Result<uint64_t> set_meta(MetaScope scope, const Uuid& id, std::string_view key,
                                    MetaValue value) = 0;

  /// The entry under `key`; none when the object has no such key.
  virtual Result<std::optional<MetaValue>> get_meta(MetaScope scope, const Uuid& id,
                                                    std::string_view key) = 0;

  /// The object's entries in byte order of their keys.
  virtual Result<std::vector<std::pair<std::string, MetaValue>>> list_meta(MetaScope scope,
                                                                           const Uuid& id) = 0;

  /// The number of changes made to the object's entries; 0 for one that never had any.
  virtual Result<uint64_t> get_meta_gen(MetaScope scope, const Uuid& id) = 0;

  /// Removes the entry under `key` and gives the object's new generation; not found when the
  /// object has no such key.
  virtual Result<uint64_t> delete_meta(MetaScope scope, const Uuid& id, std::string_view key) = 0;
};

}  // namespace corvel::store
