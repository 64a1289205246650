// The operator's own image profile: a TOML document that names one upstream image directly, with
// its pinned SHA-256, instead of asking a vendor.
//
//   url = "https://images.example/disk.qcow2"
//   os = "linux"
//   series = "mine"
//   version = "1"
//   sha256 = "<64 hexadecimal digits>"
//   description = "My image"
//   homepage = "https://images.example/"
//   ssh_key = true
//   format = "qcow2"        # or "raw-xz", "raw-gz", "raw-zstd", "raw"
#pragma once

#include <string>
#include <string_view>

#include "corvel-record/described.hpp"
#include "nocloud-import/vendor.hpp"

namespace corvel::nocloud::custom_toml {

struct Profile {
  std::string url;
  std::string os;
  std::string series;
  std::string version;
  std::string sha256;
  std::string description;
  std::string homepage;
  bool ssh_key = true;
  SourceFormat format = SourceFormat::Qcow2;
  CORVEL_DESCRIBED;

  /// Every key is required.
  static Result<Profile> from_toml(std::string_view text);
  /// Checks the URLs and the digest; the digest is kept in lower case.
  Result<ResolvedImage> into_resolved() &&;
};

}  // namespace corvel::nocloud::custom_toml
