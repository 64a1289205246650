// Fedora: the x86_64 Cloud Base qcow2 entries of the project's releases.json.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nocloud-import/vendor.hpp"

namespace corvel::nocloud::fedora {

class Fedora final : public VendorProfile {
 public:
  std::string_view name() const override { return "fedora"; }
  Result<std::vector<VersionEntry>> list_versions(const http::Client& client) const override;
  Result<ResolvedImage> resolve_release(std::string_view token,
                                        const http::Client& client) const override;
};

namespace releases {

struct Entry {
  std::string version;
  std::string arch;
  std::string link;
  std::string variant;
  std::string subvariant;
  std::string sha256;
  CORVEL_DESCRIBED;
};

struct PickedEntry {
  std::string version;
  std::string build;  ///< "42-1.1" of Fedora-Cloud-Base-Generic-42-1.1.x86_64.qcow2
  std::string link;
  std::string sha256;
};

/// The entries that count: x86_64 Cloud Base images in qcow2 form.
bool is_usable(const Entry& entry);
/// `index_url` only names the index in an error.
Result<PickedEntry> resolve(const std::vector<Entry>& entries, std::string_view token,
                            std::string_view index_url);

}  // namespace releases
}  // namespace corvel::nocloud::fedora
