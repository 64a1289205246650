// The contract of every piece of host state that is managed declaratively.
//
// A resource knows the state it wants. Planned with `apply` false it reads the live host, changes
// nothing and answers what it would do; with `apply` true it works that out again against the host
// as it is now and does it in the same call, answering what it did. With `teardown` it plans the
// removal of what it manages instead. A leaf answers one change set, a group those of its members.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "host-resources/change.hpp"

namespace host_resources::resource {

using change::ChangeSet;
using corvel::Result;

class Resource {
 public:
  virtual ~Resource() = default;

  /// The bare name: a path, a service, a pool; a group's name.
  virtual std::string_view id() const = 0;

  /// `prior` holds the sets planned before this resource in the same run, oldest first. A failing
  /// call answers no sets; what it did on the host stays done.
  virtual Result<std::vector<ChangeSet>> plan(bool teardown, bool apply,
                                              std::span<const ChangeSet> prior) const = 0;

  /// Plans this resource alone and applies it, so that it is present; what it did is not kept.
  Result<> make_present() const {
    TRY(plan(/*teardown=*/false, /*apply=*/true, {}));
    return {};
  }
};

}  // namespace host_resources::resource
