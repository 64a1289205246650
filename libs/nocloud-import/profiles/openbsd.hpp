// OpenBSD: the openbsd-min.qcow2 asset of a release on the code host, pinned by its sidecar asset.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nocloud-import/vendor.hpp"

namespace corvel::nocloud::openbsd {

class OpenBsd final : public VendorProfile {
 public:
  std::string_view name() const override { return "openbsd"; }
  Result<std::vector<VersionEntry>> list_versions(const http::Client& client) const override;
  Result<ResolvedImage> resolve_release(std::string_view token,
                                        const http::Client& client) const override;
};

namespace releases {

struct Asset {
  std::string name;
  std::string browser_download_url;
  CORVEL_DESCRIBED;
};

struct Release {
  std::string tag_name;
  std::vector<Asset> assets;
  CORVEL_DESCRIBED;
};

Result<Release> fetch_release(const http::Client& client, std::string_view token);

/// "7.8" of "7.8", "v7.8" or "7.8_2".
Result<std::string> parse_version_input(std::string_view raw);
/// "7.8" of "v7.8" or "v7.8_20260101"; nothing without the "v".
std::optional<std::string> parse_version_from_tag(std::string_view tag);
/// The first word that is 64 hexadecimal digits once trailing commas are gone, in lower case.
std::optional<std::string> parse_first_hex64(std::string_view text);

}  // namespace releases
}  // namespace corvel::nocloud::openbsd
