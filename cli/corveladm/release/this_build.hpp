// What the running program knows about itself, for comparison with another build.
#pragma once

#include <string>
#include <string_view>

#include "corvel-record/described.hpp"

namespace corveladm {

/// The stamp that the distributor gave this build, or "unstamped".
std::string_view build_stamp();

/// The API versions that a build speaks, as its `api-version` command prints them.
struct ApiVersions {
  std::string admin;

  static ApiVersions this_build();
  CORVEL_DESCRIBED;
};

}  // namespace corveladm
