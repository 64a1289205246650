// Oracle Linux: the KVM templates of the templates page, one per major release, pinned by the
// digest beside each.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nocloud-import/vendor.hpp"

namespace corvel::nocloud::oracle {

class Oracle final : public VendorProfile {
 public:
  std::string_view name() const override { return "oracle"; }
  Result<std::vector<VersionEntry>> list_versions(const http::Client& client) const override;
  Result<ResolvedImage> resolve_release(std::string_view token,
                                        const http::Client& client) const override;
};

namespace releases {

struct Resolved {
  std::string major;
  std::string update;
  std::string build;
  std::string url;     ///< as the page writes it
  std::string sha256;  ///< lower case

  /// "9.4-b234".
  std::string version() const;
};

/// At most one row per major, the newest update and build; ascending by the major's text.
std::vector<Resolved> parse_rows(std::string_view html);
/// "9" of "9", "OL9", "ol9".
Result<std::string> parse_major(std::string_view raw);

}  // namespace releases
}  // namespace corvel::nocloud::oracle
