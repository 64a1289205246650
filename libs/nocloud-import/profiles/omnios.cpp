#include "nocloud-import/profiles/omnios.hpp"

#include <array>
#include <tuple>

#include <re2/re2.h>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "nocloud-import/fetch.hpp"
#include "nocloud-import/sites.hpp"

namespace corvel::nocloud::omnios {
namespace {

struct Channel {
  std::string_view name;
  std::string_view title;
  bool supported;
};

constexpr std::array CHANNELS = {
    Channel{"stable", "OmniOS stable", true},
    Channel{"lts", "OmniOS LTS", true},
    Channel{"bloody", "OmniOS bloody (dev snapshot)", false},
};

constexpr size_t DIGEST_LENGTH = 64;

}  // namespace

namespace releases {

Result<std::string> parse_channel(std::string_view raw) {
  auto channel = to_lower(trim(raw));
  if (channel == "latest") channel = "stable";
  for (const auto& known : CHANNELS) {
    if (channel == known.name) return channel;
  }
  return fail("omnios: expected one of {} (or `latest`), got {}",
              join(CHANNELS, ", ", [](const Channel& c) { return std::string(c.name); }),
              quote(raw));
}

std::optional<std::string> pick_latest_qcow2(std::string_view html) {
  const re2::RE2 link(
      R"re(href="(omnios-(?:bloody-(\d{8})|r(\d{6})([a-z]{0,2}))\.cloud\.qcow2)")re");
  if (!link.ok()) return std::nullopt;
  re2::StringPiece input(html.data(), html.size());
  re2::StringPiece file, stamp, release, letters;
  std::optional<std::tuple<std::string, size_t, std::string>> best_key;
  std::string best;
  while (re2::RE2::FindAndConsume(&input, link, &file, &stamp, &release, &letters)) {
    const auto primary = stamp.data() != nullptr ? stamp : release;
    if (file.empty() || primary.empty()) continue;
    const std::string suffix = letters.data() != nullptr ? std::string(letters) : std::string();
    auto key = std::tuple(std::string(primary), suffix.size(), suffix);
    if (!best_key || key >= *best_key) {
      best_key = std::move(key);
      best = std::string(file);
    }
  }
  if (!best_key) return std::nullopt;
  return best;
}

std::optional<std::string> strip_filename_chrome(std::string_view filename,
                                                 std::string_view channel) {
  const auto rest = strip_prefix(filename, "omnios-");
  if (!rest) return std::nullopt;
  const auto middle = strip_suffix(*rest, ".cloud.qcow2");
  if (!middle) return std::nullopt;
  return std::string(strip_prefix(*middle, fmt::format("{}-", channel)).value_or(*middle));
}

}  // namespace releases

Result<std::vector<VersionEntry>> Omnios::list_versions(const http::Client&) const {
  std::vector<VersionEntry> rows;
  for (const auto& channel : CHANNELS) {
    rows.push_back({.token = std::string(channel.name),
                    .series = std::string(channel.name),
                    .version = std::string(channel.name),
                    .title = std::string(channel.title),
                    .supported = channel.supported});
  }
  return rows;
}

Result<ResolvedImage> Omnios::resolve_release(std::string_view token,
                                              const http::Client& client) const {
  const auto channel = TRY(releases::parse_channel(token));
  const auto listing = fmt::format("{}/media/{}/", site(Site::OmniosDownload), channel);
  progress("Fetching OmniOS {} channel listing ...\n", channel);
  const auto page = TRY(fetch_text(client, listing));
  const auto file = releases::pick_latest_qcow2(page);
  if (!file) return fail("no `omnios-*.cloud.qcow2` in {}", listing);

  const auto image = listing + *file;
  const auto sidecar = image + ".sha256";
  const auto text = TRY(fetch_text_announced(client, sidecar));
  const auto words = split_whitespace(text);
  if (words.empty()) return fail("empty sidecar at {}", sidecar);
  auto digest = to_lower(words.front());
  if (digest.size() != DIGEST_LENGTH ||
      !all_bytes(digest, [](char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); })) {
    return fail("sidecar at {} is not a 64-char hex sha256: {}", sidecar, quote(digest));
  }
  auto version = releases::strip_filename_chrome(*file, channel).value_or(*file);

  auto url = TRY(http::Url::parse(image).context("omnios image url"));
  auto homepage =
      TRY(http::Url::parse(site(Site::OmniosHome) + "/").context("omnios homepage url"));
  auto description = fmt::format(
      "OmniOS {} {} CloudInit NoCloud compatible image. Built to run on bhyve virtual machines.",
      channel, version);
  return ResolvedImage{
      .url = std::move(url),
      .os = "illumos",
      .series = channel,
      .version = std::move(version),
      .description = std::move(description),
      .homepage = std::move(homepage),
      .sha256 = digest,
      .verifier = std::make_unique<Sha256Pinned>(digest),
      .ssh_key = true,
      .format = SourceFormat::Qcow2,
  };
}

}  // namespace corvel::nocloud::omnios
