// Debian: the generic cloud qcow2 of a suite's current build, proved by the SHA512SUMS beside it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nocloud-import/vendor.hpp"

namespace corvel::nocloud::debian {

class Debian final : public VendorProfile {
 public:
  std::string_view name() const override { return "debian"; }
  Result<std::vector<VersionEntry>> list_versions(const http::Client& client) const override;
  Result<ResolvedImage> resolve_release(std::string_view token,
                                        const http::Client& client) const override;
};

namespace release_file {

struct ReleaseInfo {
  std::string codename;
  std::string version;
};

/// Reads "Codename" and "Version" from the Release file's leading field block.
Result<ReleaseInfo> parse(std::string_view text);
/// The leading decimal run of a version: 12 of "12.8".
std::optional<uint32_t> major_of(std::string_view version);

}  // namespace release_file
}  // namespace corvel::nocloud::debian
