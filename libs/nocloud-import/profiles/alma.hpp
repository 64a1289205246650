// AlmaLinux: the GenericCloud qcow2 of a major release, named after the dated twin of its latest
// alias.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nocloud-import/vendor.hpp"

namespace corvel::nocloud::alma {

class Alma final : public VendorProfile {
 public:
  std::string_view name() const override { return "alma"; }
  Result<std::vector<VersionEntry>> list_versions(const http::Client& client) const override;
  Result<ResolvedImage> resolve_release(std::string_view token,
                                        const http::Client& client) const override;
};

namespace releases {

Result<std::string> parse_major(std::string_view raw);
std::optional<std::string> strip_filename_chrome(std::string_view filename, std::string_view major);

struct Chosen {
  std::string filename;
  std::string sha256;
};

/// The first file of the list that carries the latest alias's digest, or the alias itself.
Result<Chosen> resolve_dated_for_latest(std::string_view checksum_list, std::string_view major,
                                        std::string_view latest_name);

}  // namespace releases
}  // namespace corvel::nocloud::alma
