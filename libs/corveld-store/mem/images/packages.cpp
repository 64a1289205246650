// Package versions: a family (silo, name) begins at version 1, each update appends the next
// version as the active one and retires its predecessor, and a version is only ever retired or
// reinstated afterwards. `active_packages` follows each version's `active` flag.
#include <algorithm>

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/base/validate.hpp"
#include "corveld-store/compute/package.hpp"
#include "corveld-store/mem/images/images.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/services/package_rewrite.hpp"

namespace corvel::store::mem {
namespace {

// Shared by create_package and update_package as the check that runs ahead of their change. A name
// longer than 63 bytes or an empty one is refused here, before the silo or the family is looked
// at, and the refusal is turned into a store error.
Result<> check_package_name(std::string_view name) {
  if (auto checked = check_basics("package", name, 63, false); !checked) {
    return as_store_error(checked.error());
  }
  return {};
}

/// The highest stored version of the family, retired ones included; none for a family with no
/// version.
std::optional<uint32_t> highest_version(const Packages& packages, const Uuid& silo_id,
                                        const std::string& name) {
  const auto& versions = packages.package_versions.entries();
  // Published versions begin at 1, so a key with version 0 sorts before the whole family and the
  // walk starts at its first version. With versions 1, 2 and 3 stored, `highest` is overwritten
  // twice and ends at 3.
  const auto past = versions.lower_bound(PackageVersionKey{silo_id, name, 0});
  std::optional<uint32_t> highest;
  for (auto at = past; at != versions.end(); ++at) {
    const auto& [silo, family, version] = at->first;
    // Keys are ordered by silo, then name, then version, so a family is one unbroken run and the
    // first foreign key ends it.
    if (silo != silo_id || family != name) break;
    highest = version;
  }
  return highest;
}

// Names the stored version that blocks the write, which in update_package is the active
// predecessor rather than the version being published.
Error rewrite_refused(const Package& package) {
  return Error::of(unknown_class_conflict(package.name, package.version));
}

}  // namespace

Result<Package> MemImages::get_package(const Uuid& id) {
  return frame_.look(reads("get_package"), [&](const Inner& inner) -> Result<Package> {
    return *TRY(stored(inner.compute->packages, id));
  });
}

Result<Package> MemImages::get_active_package(const Uuid& silo_id, std::string_view name) {
  return frame_.look(reads("get_active_package"), [&](const Inner& inner) -> Result<Package> {
    const Packages& packages = inner.compute->packages;
    // The index gives the id and the record is read by that id. A family whose versions are all
    // retired has no entry, so it answers "not found" just like an unknown family.
    const Uuid* id = packages.active_packages.find(OwnerName{silo_id, std::string(name)});
    if (!id) return not_found();
    return *TRY(stored(packages, *id));
  });
}

Result<std::vector<Package>> MemImages::list_packages(const Uuid& silo_id) {
  return frame_.look(reads("list_packages"),
                     [&](const Inner& inner) -> Result<std::vector<Package>> {
                       const Packages& packages = inner.compute->packages;
                       std::vector<Package> active;
                       for (const auto& [family, id] : packages.active_packages.entries()) {
                         // The index spans every silo, so other silos' families are skipped here;
                         // an unknown silo gives an empty list, not an error.
                         if (family.first != silo_id) continue;
                         if (const Package* package = packages.find(id)) active.push_back(*package);
                       }
                       return active;
                     });
}

Result<Package> MemImages::create_package(const Uuid& silo_id, NewPackage request) {
  const Uuid id = frame_.random_uuid();  // drawn before the lock, as every draw is
  // Captures `request` by reference, so it has to run before the change body moves the request
  // away.
  auto check = [&] { return check_package_name(request.name); };
  return frame_.change(writes("create_package"), check, [&](Inner& inner) -> Result<Package> {
    Packages& packages = inner.compute->packages;
    if (!inner.tenancy->silos.contains(silo_id)) return not_found();
    // Retired versions count too: a family with nothing active still refuses a second create and
    // has to go on through update_package.
    if (highest_version(packages, silo_id, request.name)) return package_exists(request.name);
    Package package = Package::from_request(silo_id, std::move(request), 1, frame_.now());
    package.id = id;
    if (auto valid = package.validate(); !valid) return as_store_error(valid.error());
    // The write comes last, so each refusal above returns before the maps are touched.
    TRY(packages.put(id, package));
    return package;
  });
}

Result<Package> MemImages::update_package(const Uuid& silo_id, NewPackage request) {
  const Uuid id = frame_.random_uuid();
  auto check = [&] { return check_package_name(request.name); };
  return frame_.change(writes("update_package"), check, [&](Inner& inner) -> Result<Package> {
    Packages& packages = inner.compute->packages;
    const auto highest = highest_version(packages, silo_id, request.name);
    // No separate silo check is needed: a missing silo has no versions and ends here as well.
    if (!highest) return not_found();
    // Counts on from the highest stored version, not the active one: with v1 active and v2 retired
    // the next is 3, so no number is used twice. At 4294967295 there is no successor and the error
    // is returned.
    const uint32_t version = TRY(next_package_version(request.name, *highest));
    // Copied now because the next statement moves `request`, name included.
    const OwnerName family{silo_id, request.name};
    Package package = Package::from_request(silo_id, std::move(request), version, frame_.now());
    package.id = id;
    if (auto valid = package.validate(); !valid) return as_store_error(valid.error());
    const Uuid* predecessor = packages.active_packages.find(family);
    // A family whose versions are all retired has no predecessor and goes straight to the put.
    if (predecessor) {
      const Package& active = *TRY(stored(packages, *predecessor));
      if (active.has_unknown_class()) return rewrite_refused(active);
      // The id is copied out because `predecessor` points into the active index, and clearing the
      // flag changes that very index entry.
      const Uuid retired = *predecessor;
      TRY(packages.modify(retired, [](Package& p) { p.active = false; }));
    }
    // Must follow the retirement: the index takes one active version a family and would refuse the
    // new one while the predecessor still held the entry.
    TRY(packages.put(id, package));
    return package;
  });
}

Result<Package> MemImages::set_package_active(const Uuid& id, bool active) {
  return frame_.change(writes("set_package_active"), [&](Inner& inner) -> Result<Package> {
    Packages& packages = inner.compute->packages;
    // A copy, so the stored record keeps its old flag until the put is accepted.
    Package package = *TRY(stored(packages, id));
    // Tested whichever way the flag is to go, so retiring such a version is refused as well as
    // reinstating it.
    if (package.has_unknown_class()) return rewrite_refused(package);
    package.active = active;
    // Reinstating while another version is active is refused by the active index.
    TRY(packages.put(id, package));
    return package;
  });
}

Result<std::vector<Package>> MemImages::list_silo_package_versions(const Uuid& silo_id) {
  return frame_.look(
      reads("list_silo_package_versions"), [&](const Inner& inner) -> Result<std::vector<Package>> {
        std::vector<Package> versions;
        // Walks the package records rather than the active index, so retired versions are listed
        // too.
        for (const auto& [id, package] : inner.compute->packages) {
          if (package.silo_id == silo_id) versions.push_back(package);
        }
        std::ranges::sort(versions, {}, [](const Package& package) {
          // Sorts by name, then version: "large" v2 comes before "small" v1. The pair holds a
          // reference to the name, which spares a string copy for each comparison.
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
                         // Same scan narrowed to one family; an unknown silo or name gives an
                         // empty list.
                         if (package.silo_id == silo_id && package.name == name)
                           versions.push_back(package);
                       }
                       std::ranges::stable_sort(versions, {}, &Package::version);
                       return versions;
                     });
}

}  // namespace corvel::store::mem
