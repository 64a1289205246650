// Talos Linux: the image factory's NoCloud raw image of one schematic, for a version of the code
// host's releases.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nocloud-import/vendor.hpp"

namespace corvel::nocloud::talos {

class Talos final : public VendorProfile {
 public:
  std::string_view name() const override { return "talos"; }
  Result<std::vector<VersionEntry>> list_versions(const http::Client& client) const override;
  Result<ResolvedImage> resolve_release(std::string_view token,
                                        const http::Client& client) const override;
};

namespace releases {

struct GitHubRelease {
  std::string tag_name;
  CORVEL_DESCRIBED;
};

/// "1.12.7" of "1.12.7" or "v1.12.7", as written.
Result<std::string> parse_version(std::string_view raw);

}  // namespace releases

/// The factory publishes a sidecar for some images only: 2xx proves by it, 402 trusts TLS alone,
/// anything else is refused rather than a weaker proof.
Result<std::unique_ptr<Verifier>> pick_verifier(const http::Client& client,
                                                const http::Url& sidecar,
                                                std::string_view filename);

}  // namespace corvel::nocloud::talos
