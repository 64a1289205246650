// CentOS Stream: the newest dated GenericCloud qcow2 of a stream, pinned by its SHA256SUM sidecar.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nocloud-import/vendor.hpp"

namespace corvel::nocloud::centosstream {

class CentosStream final : public VendorProfile {
 public:
  std::string_view name() const override { return "centos-stream"; }
  Result<std::vector<VersionEntry>> list_versions(const http::Client& client) const override;
  Result<ResolvedImage> resolve_release(std::string_view token,
                                        const http::Client& client) const override;
};

namespace releases {

/// "9" of "9" or "9-stream".
Result<std::string> parse_stream(std::string_view token);
std::optional<std::string> find_latest_dated(std::string_view page, std::string_view stream);
std::optional<std::string> strip_filename_chrome(std::string_view filename,
                                                 std::string_view stream);

}  // namespace releases
}  // namespace corvel::nocloud::centosstream
