// OmniOS: the newest cloud image of a release channel, pinned by its sidecar.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nocloud-import/vendor.hpp"

namespace corvel::nocloud::omnios {

class Omnios final : public VendorProfile {
 public:
  std::string_view name() const override { return "omnios"; }
  Result<std::vector<VersionEntry>> list_versions(const http::Client& client) const override;
  Result<ResolvedImage> resolve_release(std::string_view token,
                                        const http::Client& client) const override;
};

namespace releases {

/// "stable", "lts" or "bloody"; "latest" is "stable".
Result<std::string> parse_channel(std::string_view raw);
std::optional<std::string> pick_latest_qcow2(std::string_view html);
/// "r151046b" of omnios-r151046b.cloud.qcow2; "20240101" of omnios-bloody-20240101.cloud.qcow2.
std::optional<std::string> strip_filename_chrome(std::string_view filename,
                                                 std::string_view channel);

}  // namespace releases
}  // namespace corvel::nocloud::omnios
