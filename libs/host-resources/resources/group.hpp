// Resources in order: planned first to last, torn down last to first, at every level of nesting.
//
//   auto group = ResourceGroup("network").add(std::move(stub)).add(std::move(vnic));
//
// Each member sees, as its prior sets, those handed to the group followed by those of the members
// planned before it in this call. Before a member is applied the group logs "applying" at INFO
// under `host_resources::resources::group`. Setting HOST_RESOURCES_FAULT_AFTER to a member's id
// makes an apply fail right after that member, leaving the host half applied; that is how a
// resumed run is tested. Nothing is rolled back.
#pragma once

#include <concepts>
#include <memory>
#include <string>
#include <vector>

#include "host-resources/resource.hpp"

namespace host_resources::resources::group {

using change::ChangeSet;
using corvel::Result;
using resource::Resource;

class ResourceGroup : public Resource {
 public:
  explicit ResourceGroup(std::string name) : name(std::move(name)) {}

  std::string name;
  std::vector<std::unique_ptr<Resource>> members;

  /// Appends `member` as the last one.
  ResourceGroup&& add(std::unique_ptr<Resource> member) &&;
  ResourceGroup& add(std::unique_ptr<Resource> member) &;
  template <std::derived_from<Resource> Member>
  ResourceGroup&& add(Member member) && {
    return std::move(*this).add(std::unique_ptr<Resource>(new Member(std::move(member))));
  }
  template <std::derived_from<Resource> Member>
  ResourceGroup& add(Member member) & {
    return add(std::unique_ptr<Resource>(new Member(std::move(member))));
  }

  std::string_view id() const override { return name; }
  Result<std::vector<ChangeSet>> plan(bool teardown, bool apply,
                                      std::span<const ChangeSet> prior) const override;
};

}  // namespace host_resources::resources::group
