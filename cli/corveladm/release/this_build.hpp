// What the running program knows about itself, for comparison with another build.
#pragma once

#include <string>
#include <string_view>

#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"
#include "corvel-record/described.hpp"

namespace corveladm {

/// The version that `--version` shows and that the program gives as its name to others.
inline constexpr std::string_view VERSION = "0.4.0";

/// The stamp that the distributor gave this build, or "unstamped".
std::string_view build_stamp();

/// The platform that this build runs on, under which a channel lists its builds of the program.
inline constexpr std::string_view CURRENT_TARGET = "x86_64-unknown-illumos";

/// The folder of the running executable.
corvel::Result<corvel::Path> current_install_dir();

/// The API versions that a build speaks, as its `api-version` command prints them.
struct ApiVersions {
  std::string admin;

  static ApiVersions this_build();
  /// What a build's `api-version` printed: the object, or an array of the one version.
  static corvel::Result<ApiVersions> read(std::string_view printed);
  CORVEL_DESCRIBED;
};

}  // namespace corveladm
