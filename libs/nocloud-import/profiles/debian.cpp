#include "nocloud-import/profiles/debian.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "nocloud-import/fetch.hpp"
#include "nocloud-import/sites.hpp"

namespace corvel::nocloud::debian {
namespace {

struct Suite {
  std::string_view name;
  bool supported;
};

constexpr Suite SUITES[] = {
    {"stable", true}, {"oldstable", true}, {"testing", false}, {"unstable", false}};

std::string suites_url() {
  return site(Site::DebianArchive) + "/debian/dists/";
}
std::string images_url() {
  return site(Site::DebianImages) + "/images/cloud/";
}

Result<release_file::ReleaseInfo> fetch_release(const http::Client& client,
                                                std::string_view suite) {
  const auto url = fmt::format("{}{}/Release", suites_url(), suite);
  progress("Fetching Debian Release file ({}) ...\n", suite);
  const auto text = TRY(fetch_text(client, url));
  return TRY(release_file::parse(text).context("parse {}", url));
}

}  // namespace

namespace release_file {

Result<ReleaseInfo> parse(std::string_view text) {
  std::optional<std::string> codename;
  std::optional<std::string> version;
  for (const auto line : lines(text)) {
    if (line.starts_with(' ') || line.starts_with('\t')) break;
    const auto field = split_once(line, ":");
    if (!field) continue;
    const auto name = trim(field->first);
    if (name == "Codename") codename = std::string(trim(field->second));
    if (name == "Version") version = std::string(trim(field->second));
    if (codename && version) break;
  }
  if (!codename) return fail("no Codename field in Release file");
  if (!version) return fail("no Version field in Release file");
  return ReleaseInfo{*std::move(codename), *std::move(version)};
}

std::optional<uint32_t> major_of(std::string_view version) {
  size_t digits = 0;
  while (digits < version.size() && is_digit(version[digits])) ++digits;
  if (digits == 0) return std::nullopt;
  uint64_t value = 0;
  for (const char c : version.substr(0, digits)) {
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace release_file

Result<std::vector<VersionEntry>> Debian::list_versions(const http::Client& client) const {
  std::vector<VersionEntry> rows;
  std::optional<Error> last_failure;
  for (const auto& suite : SUITES) {
    auto info = fetch_release(client, suite.name);
    if (!info) {
      last_failure = info.error();
      continue;
    }
    rows.push_back(
        {.token = info->codename,
         .series = info->codename,
         .version = info->version,
         .title = fmt::format("Debian {} ({}) — {}", info->version, info->codename, suite.name),
         .supported = suite.supported});
  }
  if (!rows.empty()) return rows;
  if (last_failure) return *last_failure;
  return fail("debian: no apt suites resolved");
}

Result<ResolvedImage> Debian::resolve_release(std::string_view token,
                                              const http::Client& client) const {
  const auto trimmed = trim(token);
  const auto suite = trimmed == "latest" ? std::string_view("stable") : trimmed;
  auto info = TRY(fetch_release(client, suite).context("resolve debian {}", quote(token)));
  const auto major = release_file::major_of(info.version);
  if (!major) {
    return fail("could not parse major version from upstream {} for {}", quote(info.version),
                info.codename);
  }
  auto filename = fmt::format("debian-{}-genericcloud-amd64.qcow2", *major);
  const auto directory = fmt::format("{}{}/latest/", images_url(), info.codename);
  auto url = TRY(http::Url::parse(directory + filename).context("debian image url"));
  auto sums = TRY(http::Url::parse(directory + "SHA512SUMS").context("debian SHA512SUMS url"));
  auto description = fmt::format(
      "Debian {} ({}) CloudInit NoCloud compatible image. Built to run on bhyve virtual machines.",
      info.version, info.codename);
  auto homepage =
      TRY(http::Url::parse(site(Site::DebianHome) + "/").context("debian homepage url"));
  return ResolvedImage{
      .url = std::move(url),
      .os = "linux",
      .series = info.codename,
      .version = info.version,
      .description = std::move(description),
      .homepage = std::move(homepage),
      .sha256 = std::nullopt,
      .verifier = std::make_unique<Sha512SumsTls>(std::move(sums), std::move(filename)),
      .ssh_key = true,
      .format = SourceFormat::Qcow2,
  };
}

}  // namespace corvel::nocloud::debian
