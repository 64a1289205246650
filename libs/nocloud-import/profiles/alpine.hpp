// Alpine Linux: the NoCloud UEFI qcow2 of a release named in the project's releases.json.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nocloud-import/vendor.hpp"

namespace corvel::nocloud::alpine {

class Alpine final : public VendorProfile {
 public:
  std::string_view name() const override { return "alpine"; }
  Result<std::vector<VersionEntry>> list_versions(const http::Client& client) const override;
  Result<ResolvedImage> resolve_release(std::string_view token,
                                        const http::Client& client) const override;
};

namespace releases {

struct Release {
  std::string version;
  CORVEL_DESCRIBED;
};

struct Branch {
  std::string rel_branch;
  std::vector<Release> releases;
  CORVEL_DESCRIBED;
};

struct ReleasesJson {
  std::string latest_stable;
  std::vector<Branch> release_branches;
  CORVEL_DESCRIBED;
};

struct Chosen {
  std::string branch;  ///< "v3.23", as the document writes it
  std::string version;
};

std::vector<VersionEntry> catalog(const ReleasesJson& document);
Result<Chosen> resolve(const ReleasesJson& document, std::string_view token);

}  // namespace releases
}  // namespace corvel::nocloud::alpine
