// Vesprix: the USB image of a build in the public build store, pinned by the build's
// sha256sums.txt.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nocloud-import/vendor.hpp"

namespace corvel::nocloud::vesprix {

class Vesprix final : public VendorProfile {
 public:
  std::string_view name() const override { return "vesprix"; }
  Result<std::vector<VersionEntry>> list_versions(const http::Client& client) const override;
  Result<ResolvedImage> resolve_release(std::string_view token,
                                        const http::Client& client) const override;
};

namespace releases {

/// "20260430T145637Z", optionally with "_" and letters or digits.
bool is_release_id(std::string_view text);
Result<std::string> parse_release(std::string_view raw);
/// The release named by the first line of the `latest` pointer: the build store's path
/// "/Morlek_Dev/public/Vesprix/" and a release id.
std::optional<std::string> parse_latest_pointer(std::string_view body);

}  // namespace releases
}  // namespace corvel::nocloud::vesprix
