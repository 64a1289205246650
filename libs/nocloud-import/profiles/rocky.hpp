// Rocky Linux: the newest dated GenericCloud Base qcow2 of a major release, pinned by its CHECKSUM
// file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nocloud-import/vendor.hpp"

namespace corvel::nocloud::rocky {

class Rocky final : public VendorProfile {
 public:
  std::string_view name() const override { return "rocky"; }
  Result<std::vector<VersionEntry>> list_versions(const http::Client& client) const override;
  Result<ResolvedImage> resolve_release(std::string_view token,
                                        const http::Client& client) const override;
};

namespace releases {

/// Digits as written, "09" included.
Result<std::string> parse_major(std::string_view text);
std::optional<std::string> find_latest_dated(std::string_view page, std::string_view major);
/// "9.6-1" of "Rocky-9-GenericCloud-Base-9.6-1.x86_64.qcow2".
std::optional<std::string> strip_filename_chrome(std::string_view filename, std::string_view major);

}  // namespace releases
}  // namespace corvel::nocloud::rocky
