/*
 * Builds the conflict for a package version written by a newer control plane, naming both and
 * pointing the caller to that control plane.
 */
#include "corveld-store/services/package_rewrite.hpp"

#include "corvel-base/format.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel::store {

StoreError unknown_class_conflict(std::string_view name, uint32_t version) {
  return StoreError{StoreError::Conflict{
      fmt::format("package {} v{} was written by a newer control plane; supersede, retire, or "
                  "reinstate it from that version",
                  quote(name), version)}};
}

}  // namespace corvel::store
