// The operating-system vendors whose public cloud images become images of this system, and the
// contract of the profile that reads each vendor's catalogue.
//
// A profile holds no state. `list_versions` names the releases that a vendor offers;
// `resolve` turns one release token into one downloadable image and the verifier that proves the
// download. Every request goes through the caller's client, one after another; progress lines go
// to standard error, never to standard output.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-http/client.hpp"
#include "corvel-http/url.hpp"
#include "corvel-record/described.hpp"
#include "nocloud-import/verify.hpp"

namespace corvel::nocloud {

/// Declared in the order of the command line's values; `all_vendors` has an order of its own.
enum class Vendor : uint8_t {
  Alma,
  Alpine,
  Arch,
  CentosStream,
  Debian,
  Fedora,
  Freebsd,
  Omnios,
  Openbsd,
  Opensuse,
  Oracle,
  Rocky,
  Vesprix,
  Talos,
  Ubuntu,
};
CORVEL_DESCRIBED_ENUM(Vendor);

/// "centos-stream": the text of a vendor wherever it is written.
std::string_view vendor_id(Vendor vendor);
/// "CentOS Stream".
std::string_view vendor_label(Vendor vendor);
/// "linux", "bsd" or "illumos".
std::string_view vendor_os(Vendor vendor);

struct VendorInfo {
  std::string id;
  std::string label;
  std::string os;
  CORVEL_DESCRIBED;
};

/// One release that a vendor offers.
struct VersionEntry {
  std::string token;  ///< what `resolve` takes to get this release
  std::string series;
  std::string version;
  std::string title;
  bool supported = false;
  CORVEL_DESCRIBED;
};

/// The fifteen vendors in catalogue order: Ubuntu first, Talos last.
std::vector<VendorInfo> all_vendors();

/// What the upstream file is. Codes 2 and 3 are raw images of other compressions, which no
/// vendor publishes today.
enum class SourceFormat : uint8_t { Qcow2, RawXz, RawZstd, Raw, RawGz };
CORVEL_DESCRIBED_ENUM(SourceFormat);

/// Sent by profiles that name themselves to a vendor's server.
inline constexpr std::string_view USER_AGENT = "corveladm-fetch-nocloud";

/// One release resolved to one downloadable image.
struct ResolvedImage {
  http::Url url;
  std::string os;
  std::string series;  ///< the release's short name: "f42", "noble", "rolling"
  std::string version;
  std::string description;
  http::Url homepage;
  /// Known when the profile pins the digest; absent when the verifier reads a list instead.
  std::optional<std::string> sha256;
  std::unique_ptr<Verifier> verifier;
  bool ssh_key = true;
  SourceFormat format = SourceFormat::Qcow2;
};
using ResolvedRelease = ResolvedImage;

/// A qcow2 image whose SHA-256 the vendor publishes beside it.
struct PinnedQcow2 {
  http::Url url;
  std::string name;
  std::string version;
  std::string description;
  std::string sha256;
  std::string homepage;

  /// Linux, pinned by `sha256`. `vendor` only names the homepage in an error.
  Result<ResolvedImage> into_resolved(std::string_view vendor) &&;
};

/// 1 to 64 of [A-Za-z0-9._-], with no "..". Nothing else reaches a vendor's server.
Result<> validate_version_token(std::string_view token);

class VendorProfile {
 public:
  virtual ~VendorProfile() = default;

  virtual std::string_view name() const = 0;
  virtual Result<std::vector<VersionEntry>> list_versions(const http::Client& client) const = 0;
  /// Checks the token, then hands it unchanged to `resolve_release`.
  Result<ResolvedImage> resolve(std::string_view token, const http::Client& client) const;
  /// Reads the token in the vendor's own grammar; it is not checked first.
  virtual Result<ResolvedImage> resolve_release(std::string_view token,
                                                const http::Client& client) const = 0;
};

/// Never fails: every vendor has a profile.
std::unique_ptr<VendorProfile> lookup(Vendor vendor);

}  // namespace corvel::nocloud
