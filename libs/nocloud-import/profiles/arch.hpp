// Arch Linux: the numbered builds of the image mirror, each pinned by its SHA256 sidecar.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nocloud-import/vendor.hpp"

namespace corvel::nocloud::arch {

class Arch final : public VendorProfile {
 public:
  std::string_view name() const override { return "arch"; }
  Result<std::vector<VersionEntry>> list_versions(const http::Client& client) const override;
  Result<ResolvedImage> resolve_release(std::string_view token,
                                        const http::Client& client) const override;
};

namespace releases {

/// The builds that the listing links as "v<build>/", ascending, each once.
std::vector<std::string> parse_builds_from_html(std::string_view html);
/// "20260501.523211" of "20260501.523211" or "v20260501.523211".
Result<std::string> parse_build(std::string_view token);

}  // namespace releases
}  // namespace corvel::nocloud::arch
