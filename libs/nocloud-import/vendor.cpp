/*
 * Holds the vendor catalogue and the steps shared by every image resolution. An enumerator leads
 * to its wire name, its row of facts and, through `lookup`, its profile. A token then enters by
 * `VendorProfile::resolve`, which checks it before the profile's own `resolve_release` runs.
 * Images pinned by digest become resolved ones in `PinnedQcow2::into_resolved`.
 */
#include "nocloud-import/vendor.hpp"

#include <array>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/table.hpp"
#include "nocloud-import/profiles/profiles.hpp"

namespace corvel::nocloud {

CORVEL_ENUM(Vendor, MEMBER(Alma, "alma"), MEMBER(Alpine, "alpine"), MEMBER(Arch, "arch"),
            MEMBER(CentosStream, "centos-stream"), MEMBER(Debian, "debian"),
            MEMBER(Fedora, "fedora"), MEMBER(Freebsd, "freebsd"), MEMBER(Omnios, "omnios"),
            MEMBER(Openbsd, "openbsd"), MEMBER(Opensuse, "opensuse"), MEMBER(Oracle, "oracle"),
            MEMBER(Rocky, "rocky"), MEMBER(Vesprix, "vesprix"), MEMBER(Talos, "talos"),
            MEMBER(Ubuntu, "ubuntu"));

CORVEL_ENUM(SourceFormat, MEMBER(Qcow2, "qcow2"), MEMBER(RawXz, "raw-xz"),
            MEMBER(RawZstd, "raw-zstd"), MEMBER(Raw, "raw"), MEMBER(RawGz, "raw-gz"));

// The field order here is the key order of the JSON, which the tests compare as whole text.
CORVEL_RECORD(VendorInfo, FIELD(id), FIELD(label), FIELD(os));
CORVEL_RECORD(VersionEntry, FIELD(token), FIELD(series), FIELD(version), FIELD(title),
              FIELD(supported));

namespace {

struct Facts {
  std::string_view label;
  std::string_view os;
};

/// In declaration order.
constexpr std::array<Facts, 15> FACTS = {{
    {"AlmaLinux", "linux"},
    {"Alpine Linux", "linux"},
    {"Arch Linux", "linux"},
    {"CentOS Stream", "linux"},
    {"Debian", "linux"},
    {"Fedora", "linux"},
    {"FreeBSD", "bsd"},
    {"OmniOS", "illumos"},
    {"OpenBSD", "bsd"},
    {"openSUSE Leap", "linux"},
    {"Oracle Linux", "linux"},
    {"Rocky Linux", "linux"},
    {"Vesprix", "illumos"},
    {"Talos Linux", "linux"},
    {"Ubuntu", "linux"},
}};

// The order in which vendors are listed, separate from the enum's. A new vendor needs an entry
// here as well, or `all_vendors` leaves it out without any error.
constexpr std::array CATALOGUE_ORDER = {
    Vendor::Ubuntu,  Vendor::Debian,  Vendor::Rocky,    Vendor::Alma,    Vendor::CentosStream,
    Vendor::Fedora,  Vendor::Oracle,  Vendor::Opensuse, Vendor::Alpine,  Vendor::Arch,
    Vendor::Freebsd, Vendor::Openbsd, Vendor::Omnios,   Vendor::Vesprix, Vendor::Talos,
};

constexpr size_t MAX_TOKEN = 64;

bool is_token_byte(char c) {
  return is_alnum(c) || c == '.' || c == '-' || c == '_';
}

}  // namespace

std::string_view vendor_id(Vendor vendor) {
  return wire_name(vendor);
}
std::string_view vendor_label(Vendor vendor) {
  // The enumerator's value is the row number, unchecked: `Vendor::Freebsd` is 6 and reads the
  // "FreeBSD" row. Inserting a vendor in the enum without a row at the same place shifts the facts
  // of those after it, and a missing last row still compiles as empty strings.
  return FACTS[static_cast<size_t>(vendor)].label;
}
std::string_view vendor_os(Vendor vendor) {
  return FACTS[static_cast<size_t>(vendor)].os;
}

std::vector<VendorInfo> all_vendors() {
  std::vector<VendorInfo> rows;
  rows.reserve(CATALOGUE_ORDER.size());
  for (const auto vendor : CATALOGUE_ORDER) {
    rows.push_back({std::string(vendor_id(vendor)), std::string(vendor_label(vendor)),
                    std::string(vendor_os(vendor))});
  }
  return rows;
}

Result<> validate_version_token(std::string_view token) {
  // The ".." search is needed on top of the alphabet, because "." is allowed by itself and "a..b"
  // would pass byte by byte. The size counts bytes.
  if (token.empty() || token.size() > MAX_TOKEN || token.find("..") != std::string_view::npos ||
      !all_bytes(token, is_token_byte)) {
    // The doubled braces print as {1,64}. That 64 is plain text, so it must be changed together
    // with `MAX_TOKEN`.
    return fail("invalid version token {}: expected [A-Za-z0-9._-]{{1,64}} with no '..'",
                quote(token));
  }
  return {};
}

Result<ResolvedImage> VendorProfile::resolve(std::string_view token,
                                             const http::Client& client) const {
  // A refused token returns here, so `resolve_release` can count on one that is not empty, has at
  // most 64 bytes and holds no slash or space.
  TRY(validate_version_token(token));
  return resolve_release(token, client);
}

// Callable only on an expiring value, because the fields are moved into the result.
Result<ResolvedImage> PinnedQcow2::into_resolved(std::string_view vendor) && {
  // Parsed before anything is moved out, so a bad homepage fails with the pin's other fields still
  // intact. `sha256` is copied below, not moved, because both the image and its verifier need it.
  auto homepage_url = TRY(http::Url::parse(homepage).context("{} homepage url", vendor));
  return ResolvedImage{
      .url = std::move(url),
      .os = "linux",
      .series = std::move(name),
      .version = std::move(version),
      .description = std::move(description),
      .homepage = std::move(homepage_url),
      .sha256 = sha256,
      .verifier = std::make_unique<Sha256Pinned>(sha256),
      .ssh_key = true,
      .format = SourceFormat::Qcow2,
  };
}

std::unique_ptr<VendorProfile> lookup(Vendor vendor) {
  // There is no default case, so a compiler that checks enum switches can point out a vendor added
  // without a profile.
  switch (vendor) {
    case Vendor::Alma:
      return std::make_unique<alma::Alma>();
    case Vendor::Alpine:
      return std::make_unique<alpine::Alpine>();
    case Vendor::Arch:
      return std::make_unique<arch::Arch>();
    case Vendor::CentosStream:
      return std::make_unique<centosstream::CentosStream>();
    case Vendor::Debian:
      return std::make_unique<debian::Debian>();
    case Vendor::Fedora:
      return std::make_unique<fedora::Fedora>();
    case Vendor::Freebsd:
      return std::make_unique<freebsd::FreeBsd>();
    case Vendor::Omnios:
      return std::make_unique<omnios::Omnios>();
    case Vendor::Openbsd:
      return std::make_unique<openbsd::OpenBsd>();
    case Vendor::Opensuse:
      return std::make_unique<opensuse::OpenSuse>();
    case Vendor::Oracle:
      return std::make_unique<oracle::Oracle>();
    case Vendor::Rocky:
      return std::make_unique<rocky::Rocky>();
    case Vendor::Vesprix:
      return std::make_unique<vesprix::Vesprix>();
    case Vendor::Talos:
      return std::make_unique<talos::Talos>();
    case Vendor::Ubuntu:
      return std::make_unique<ubuntu::Ubuntu>();
  }
  // Reached only by a value that none of the cases names; the function must still return a
  // profile.
  return std::make_unique<ubuntu::Ubuntu>();
}

}  // namespace corvel::nocloud
