// The images and packages that silos, tenants and projects publish.
#pragma once

#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/compute/package.hpp"

namespace corvel::store {

class ImageStore {
 public:
  virtual ~ImageStore();

  /// Every version of every package of the silo, retired ones included, by name in byte order
  /// and then by version.
  virtual Result<std::vector<Package>> list_silo_package_versions(const Uuid& silo_id) = 0;

  /// Every version of the silo's package of exactly this name, by version.
  virtual Result<std::vector<Package>> list_package_versions(const Uuid& silo_id,
                                                             std::string_view name) = 0;
};

}  // namespace corvel::store
