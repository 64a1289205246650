// Ubuntu: the disk images of the Simple Streams catalogue, with a built-in table of series for when
// the catalogue cannot answer.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nocloud-import/vendor.hpp"

namespace corvel::nocloud::ubuntu {

class Ubuntu final : public VendorProfile {
 public:
  std::string_view name() const override { return "ubuntu"; }
  Result<std::vector<VersionEntry>> list_versions(const http::Client& client) const override;
  Result<ResolvedImage> resolve_release(std::string_view token,
                                        const http::Client& client) const override;
};

namespace streams {

struct Item {
  std::string path;
  std::optional<std::string> sha256;
  CORVEL_DESCRIBED;
};

struct Version {
  std::map<std::string, Item> items;
  CORVEL_DESCRIBED;
};

struct Product {
  std::string arch;
  std::string release;
  std::string release_title;
  bool supported = false;
  std::string version;
  std::map<std::string, Version> versions;
  CORVEL_DESCRIBED;
};

struct Streams {
  std::map<std::string, Product> products;
  CORVEL_DESCRIBED;
};

struct StreamsImage {
  std::string release;
  std::string release_title;
  std::string serial;
  http::Url url;
  std::string sha256;
};

Result<Streams> fetch(const http::Client& client);
/// The amd64 products, by version descending.
std::vector<VersionEntry> catalog(const Streams& streams);
Result<StreamsImage> resolve(const Streams& streams, std::string_view token);

}  // namespace streams

/// The codename of a row of the built-in table.
Result<std::string_view> resolve_to_series(std::string_view token);
std::vector<VersionEntry> table_catalog();

}  // namespace corvel::nocloud::ubuntu
