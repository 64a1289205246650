// The images and packages of the in-memory store.
#include <algorithm>

#include "corveld-store/contract/image_store.hpp"
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/frame.hpp"
#include "corveld-store/mem/state/compute.hpp"

namespace corvel::store::mem {
namespace {

// Local to this file: callers get it from make_image_store and use it through the ImageStore
// interface.
class MemImages final : public ImageStore {
 public:
  explicit MemImages(Frame& frame) : frame_(frame) {}

  Result<std::vector<Package>> list_silo_package_versions(const Uuid& silo_id) override;
  Result<std::vector<Package>> list_package_versions(const Uuid& silo_id,
                                                     std::string_view name) override;

 private:
  // Borrowed, not owned; it must outlive this object, since both listings run through it.
  Frame& frame_;
};

}  // namespace

std::unique_ptr<ImageStore> make_image_store(Frame& frame) {
  return std::make_unique<MemImages>(frame);
}

// Scans the packages of every silo and copies the matching ones. A silo without packages gives an
// empty list, not an error.
Result<std::vector<Package>> MemImages::list_silo_package_versions(const Uuid& silo_id) {
  return frame_.look(
      reads("list_silo_package_versions"), [&](const Inner& inner) -> Result<std::vector<Package>> {
        std::vector<Package> versions;
        for (const auto& [id, package] : inner.compute->packages) {
          if (package.silo_id == silo_id) versions.push_back(package);
        }
        // Sorts by name, then by version: b 1, a 2, a 1 becomes a 1, a 2, b 1.
        std::ranges::sort(versions, {}, [](const Package& package) {
          // The return type is spelled out so that the pair refers to the name; a deduced pair
          // would copy the string at each comparison.
          return std::pair<const std::string&, uint32_t>{package.name, package.version};
        });
        return versions;
      });
}

Result<std::vector<Package>> MemImages::list_package_versions(const Uuid& silo_id,
                                                              std::string_view name) {
  return frame_.look(reads("list_package_versions"),
                     [&](const Inner& inner) -> Result<std::vector<Package>> {
                       std::vector<Package> versions;
                       for (const auto& [id, package] : inner.compute->packages) {
                         if (package.silo_id == silo_id && package.name == name)
                           versions.push_back(package);
                       }
                       // Versions compare as numbers, so 10, 2, 1 becomes 1, 2, 10. The stable
                       // sort keeps packages of equal version in the table's order.
                       std::ranges::stable_sort(versions, {}, &Package::version);
                       return versions;
                     });
}

}  // namespace corvel::store::mem
