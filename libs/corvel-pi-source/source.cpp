/*
 * Turns a source and a wanted stamp into the URLs and digests of a release's tarballs. The work
 * runs in a fixed order in resolve, because each step names the next request: pointer, stamp,
 * directory, listing, then the sums file if it is listed. Texts come through fetch_text and are
 * read by the functions of listing.hpp. The first step that fails ends the whole call with its
 * error.
 */
#include "corvel-pi-source/source.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-pi-source/listing.hpp"
#include "corvel-record/table.hpp"
#include "corvel-settings/settings.hpp"

namespace corvel::pi {

CORVEL_ENUM(PiSource,
            MEMBER(Vesprix, "vesprix")
                .doc("Vanilla Vesprix releases (platform + boot tarballs, sha256sums)"),
            MEMBER(VudidedaDuzoz, "vudideda-duzoz")
                .doc("vudideda-duzoz builds (platform + boot tarballs, md5 only)"));

namespace {

constexpr std::string_view SUMS_FILE = "sha256sums.txt";
/// A pointer to the latest build, or a list of checksums.
constexpr size_t LARGEST_TEXT = 1 << 20;

/// A Vesprix stamp opens with the date of its release, as YYYYMMDD.
constexpr size_t RELEASE_DATE_LENGTH = 8;

struct BuildStore {
  std::string_view default_base_url;
  std::string_view latest_pointer;
};

// The pointer's path is relative to the base URL, so a caller's own base URL replaces the default
// for the pointer and the tarballs alike.
BuildStore build_store_of(PiSource source) {
  if (source == PiSource::Vesprix) return {settings::PI_VESPRIX_BASE_URL, "Vesprix/latest"};
  return {settings::PI_VUDIDEDA_DUZOZ_BASE_URL, "vnext-latest"};
}

Result<std::string> latest_stamp(const http::Client& client, const std::string& pointer_url) {
  const auto pointer = TRY(fetch_text(client, pointer_url));
  if (auto stamp = stamp_from_pointer(pointer)) return *std::move(stamp);
  return fail("latest pointer {} carried {}", pointer_url, quote(pointer));
}

}  // namespace

Result<std::string> artifact_dir(PiSource source, std::string_view stamp) {
  if (source == PiSource::VudidedaDuzoz) return fmt::format("{}/vudideda-duzoz", stamp);

  if (stamp.size() < RELEASE_DATE_LENGTH) {
    return fail("{} is not a valid PI stamp for vesprix: its first {} characters name the release",
                quote(stamp), RELEASE_DATE_LENGTH);
  }
  // For "20250102T030405Z" this gives
  // "builds/platform/release-20250102-20250102T030405Z/platform".
  return fmt::format("builds/platform/release-{}-{}/platform", stamp.substr(0, RELEASE_DATE_LENGTH),
                     stamp);
}

Result<std::string> fetch_text(const http::Client& client, const std::string& url) {
  // A pointer or a checksum list, bounded in all by the client's wait.
  auto reply = TRY(
      client.send({.url = url, .timeout = client.options().read_timeout}).context("fetch {}", url));
  // The status is checked before the body is read, so that the text of an error page is not taken
  // for a pointer or a listing.
  TRY(reply.error_for_status().context("fetch {}", url));
  return from_utf8_lossy(TRY(reply.bytes(LARGEST_TEXT).context("read {}", url)));
}

Result<store::ResolvedPi> resolve(const http::Client& client, PiSource source,
                                  std::optional<std::string_view> base_url,
                                  std::string_view wanted) {
  const auto build_store = build_store_of(source);
  // The paths below add their own slash, so those at the end of the base are dropped.
  const auto base = trim_end(base_url.value_or(build_store.default_base_url), '/');

  std::string stamp(wanted);
  if (stamp == LATEST) {
    stamp = TRY(latest_stamp(client, fmt::format("{}/{}", base, build_store.latest_pointer)));
  }
  // The stamp becomes part of a URL path and of the names searched for, so a caller's stamp must
  // pass this check before either is built.
  if (!store::valid_pi_stamp(stamp)) return fail("{} is not a valid PI stamp", quote(stamp));

  const auto dir = fmt::format("{}/{}", base, TRY(artifact_dir(source, stamp)));
  const auto url_of = [&](std::string_view name) { return fmt::format("{}/{}", dir, name); };
  // The empty name leaves the directory's URL with a slash at its end, which is where the listing
  // is requested.
  const auto names = parse_listing(TRY(fetch_text(client, url_of(""))));
  // A release must have a platform tarball. The boot tarball may be absent, but several matches
  // fail for both.
  const auto platform = TRY(pick_tarball(names, "platform-", stamp)
                                .context("resolving the platform tarball under {}", dir));
  const auto boot =
      TRY(find_tarball(names, "boot-", stamp).context("resolving the boot tarball under {}", dir));

  std::string sums;
  // A release that lists no sums file leaves this text empty, and both digests stay unset. Once
  // the file is listed, failing to fetch it fails the whole call.
  if (std::ranges::count(names, SUMS_FILE) > 0) sums = TRY(fetch_text(client, url_of(SUMS_FILE)));

  return store::ResolvedPi{
      .stamp = stamp,
      .platform_url = url_of(platform),
      .platform_sha256 = sha256_for(sums, platform),
      .boot_url = boot.transform(url_of),
      .boot_sha256 = boot ? sha256_for(sums, *boot) : std::nullopt,
  };
}

}  // namespace corvel::pi
