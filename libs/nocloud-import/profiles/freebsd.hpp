// FreeBSD: the BASIC-CLOUDINIT zfs image of a release, proved by the release's CHECKSUM.SHA256.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nocloud-import/vendor.hpp"

namespace corvel::nocloud::freebsd {

class FreeBsd final : public VendorProfile {
 public:
  std::string_view name() const override { return "freebsd"; }
  Result<std::vector<VersionEntry>> list_versions(const http::Client& client) const override;
  Result<ResolvedImage> resolve_release(std::string_view token,
                                        const http::Client& client) const override;
};

namespace releases {

/// "15.0" of "15.0" or "15.0-RELEASE", as written.
Result<std::string> parse_version(std::string_view token);
/// Every release of the listing, newest first, each once.
std::vector<std::string> parse_all_from_html(std::string_view html);
/// The newest release, or nothing when the listing has none or an entry does not read.
std::optional<std::string> parse_latest_from_html(std::string_view html);

}  // namespace releases
}  // namespace corvel::nocloud::freebsd
