// openSUSE Leap: the newest Minimal-VM Cloud build of a release, from the download server's JSON
// listings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nocloud-import/vendor.hpp"

namespace corvel::nocloud::opensuse {

class OpenSuse final : public VendorProfile {
 public:
  std::string_view name() const override { return "opensuse"; }
  Result<std::vector<VersionEntry>> list_versions(const http::Client& client) const override;
  Result<ResolvedImage> resolve_release(std::string_view token,
                                        const http::Client& client) const override;
};

namespace releases {

struct DirEntry {
  std::string name;
  CORVEL_DESCRIBED;
};

/// "15.6" of "15.6" or "Leap-15.6".
Result<std::string> parse_leap_version(std::string_view text);
/// (major, minor), each 0 where it does not read.
std::pair<uint32_t, uint32_t> version_key(std::string_view version);
std::optional<std::string> pick_cloud_build(const std::vector<DirEntry>& entries,
                                            std::string_view version);
/// "15.6-Build3.7" of openSUSE-Leap-15.6-Minimal-VM.x86_64-Cloud-Build3.7.qcow2.
std::optional<std::string> build_id(std::string_view filename, std::string_view version);

}  // namespace releases
}  // namespace corvel::nocloud::opensuse
