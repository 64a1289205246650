// A platform image (PI) is what a compute node boots: a platform tarball and, optionally, a loader
// tarball, named by a release stamp.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvel-record/described.hpp"

namespace corvel::store {

/// A stamp also names a directory of the booter's store, so it admits no "/" and no "..".
bool valid_pi_stamp(std::string_view stamp);

/// Where the tarballs of one platform image are, and the SHA-256 of each where it is known: the
/// image that the booter should fetch, verify and stage.
struct PiStageRequest {
  std::string stamp;
  std::string platform_url;
  std::optional<std::string> platform_sha256;
  std::optional<std::string> boot_url;
  std::optional<std::string> boot_sha256;
  CORVEL_DESCRIBED;
};

/// A platform image as a source resolved it, staged as it is.
using ResolvedPi = PiStageRequest;

}  // namespace corvel::store
