#include "nocloud-import/profiles/ubuntu.hpp"

#include <algorithm>
#include <array>

#include "corvel-base/text.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "nocloud-import/fetch.hpp"
#include "nocloud-import/sites.hpp"

namespace corvel::nocloud::ubuntu {
namespace streams {

CORVEL_RECORD(Item, FIELD(path), FIELD(sha256).defaulted());
CORVEL_RECORD(Version, FIELD(items));
CORVEL_RECORD(Product, FIELD(arch), FIELD(release), FIELD(release_title).defaulted(),
              FIELD(supported).defaulted(), FIELD(version), FIELD(versions));
CORVEL_RECORD(Streams, FIELD(products));

namespace {

constexpr std::string_view INDEX_PATH =
    "/releases/streams/v1/com.ubuntu.cloud:released:download.json";

std::vector<const Product*> amd64(const Streams& streams) {
  std::vector<const Product*> products;
  for (const auto& [name, product] : streams.products) {
    if (product.arch == "amd64") products.push_back(&product);
  }
  return products;
}

}  // namespace

Result<Streams> fetch(const http::Client& client) {
  progress("Fetching Ubuntu Simple Streams index ...\n");
  const auto url = site(Site::UbuntuImages) + std::string(INDEX_PATH);
  auto reply = TRY(get_ok(client, url));
  const auto body = TRY(reply.bytes(LARGEST_DOCUMENT).context("parse {}", url));
  return TRY(record::from_json<Streams>(body).context("parse {}", url));
}

std::vector<VersionEntry> catalog(const Streams& streams) {
  std::vector<VersionEntry> rows;
  for (const auto* product : amd64(streams)) {
    rows.push_back(
        {.token = product->release,
         .series = product->release,
         .version = product->version,
         .title = product->release_title.empty() ? product->version : product->release_title,
         .supported = product->supported});
  }
  std::ranges::stable_sort(rows, std::greater{}, &VersionEntry::version);
  return rows;
}

Result<StreamsImage> resolve(const Streams& streams, std::string_view token) {
  const auto wanted = trim(token);
  const auto products = amd64(streams);
  const Product* chosen = nullptr;
  if (wanted == "latest") {
    for (const auto* product : products) {
      if (!product->supported || product->release_title.find("LTS") == std::string::npos) continue;
      if (!chosen || product->version >= chosen->version) chosen = product;
    }
    if (!chosen) return fail("no supported LTS found in Ubuntu streams");
  } else {
    const auto found = std::ranges::find_if(products, [&](const Product* product) {
      return product->release == wanted || product->version == wanted;
    });
    if (found == products.end()) {
      return fail("no Ubuntu product matches release token {}", quote(wanted));
    }
    chosen = *found;
  }
  if (chosen->versions.empty()) return fail("no versions for {}", chosen->release);
  const auto& [serial, build] = *chosen->versions.rbegin();
  const auto disk = build.items.find("disk1.img");
  if (disk == build.items.end()) {
    return fail("no disk1.img item for {}/{}", chosen->release, serial);
  }
  if (!disk->second.sha256) return fail("disk1.img item missing sha256");
  auto url = TRY(http::Url::parse(site(Site::UbuntuImages) + "/" + disk->second.path)
                     .context("ubuntu disk1.img url"));
  return StreamsImage{chosen->release, chosen->release_title, serial, std::move(url),
                      *disk->second.sha256};
}

}  // namespace streams

namespace {

struct Series {
  std::string_view codename;
  std::string_view title;
  bool supported;
};

constexpr std::array SERIES = {
    Series{"noble", "24.04 LTS Noble Numbat", true},
    Series{"jammy", "22.04 LTS Jammy Jellyfish", true},
    Series{"focal", "20.04 LTS Focal Fossa", true},
    Series{"oracular", "24.10 Oracular Oriole", false},
};

Result<http::Url> homepage() {
  return http::Url::parse(site(Site::UbuntuHome) + "/").context("ubuntu homepage url");
}

Result<ResolvedImage> from_catalogue(std::string_view token, const http::Client& client) {
  const auto streams = TRY(streams::fetch(client));
  auto image = TRY(streams::resolve(streams, token));
  return ResolvedImage{
      .url = std::move(image.url),
      .os = "linux",
      .series = image.release,
      .version = std::move(image.serial),
      .description = fmt::format("Ubuntu {} ({}) CloudInit NoCloud compatible image. Built to run "
                                 "on bhyve virtual machines.",
                                 image.release_title, image.release),
      .homepage = TRY(homepage()),
      .sha256 = image.sha256,
      .verifier = std::make_unique<Sha256Pinned>(image.sha256),
      .ssh_key = true,
      .format = SourceFormat::Qcow2,
  };
}

Result<ResolvedImage> from_table(std::string_view token) {
  const auto codename = TRY(resolve_to_series(token));
  const auto filename = fmt::format("{}-server-cloudimg-amd64.img", codename);
  const auto current = fmt::format("{}/{}/current/", site(Site::UbuntuImages), codename);
  auto url = TRY(http::Url::parse(current + filename).context("ubuntu image url"));
  auto sums = TRY(http::Url::parse(current + "SHA256SUMS").context("ubuntu SHA256SUMS url"));
  return ResolvedImage{
      .url = std::move(url),
      .os = "linux",
      .series = std::string(codename),
      .version = Time::now().format("%Y%m%d"),
      .description = fmt::format(
          "Ubuntu {} CloudInit NoCloud compatible image. Built to run on bhyve virtual machines.",
          codename),
      .homepage = TRY(homepage()),
      .sha256 = std::nullopt,
      .verifier = std::make_unique<Sha256SumsTls>(std::move(sums), filename),
      .ssh_key = true,
      .format = SourceFormat::Qcow2,
  };
}

}  // namespace

Result<std::string_view> resolve_to_series(std::string_view token) {
  const auto wanted = trim(token);
  if (wanted == "latest") return SERIES.front().codename;
  for (const auto& row : SERIES) {
    if (row.codename == wanted || row.title.starts_with(wanted)) return row.codename;
  }
  return fail("ubuntu: unknown release {}; try one of: {} or 'latest'", quote(wanted),
              join(SERIES, ", ", [](const Series& row) { return std::string(row.codename); }));
}

std::vector<VersionEntry> table_catalog() {
  std::vector<VersionEntry> rows;
  for (const auto& row : SERIES) {
    const auto words = split_whitespace(row.title);
    rows.push_back({.token = std::string(row.codename),
                    .series = std::string(row.codename),
                    .version = std::string(words.empty() ? row.codename : words.front()),
                    .title = std::string(row.title),
                    .supported = row.supported});
  }
  return rows;
}

Result<std::vector<VersionEntry>> Ubuntu::list_versions(const http::Client& client) const {
  auto streams = streams::fetch(client);
  if (streams) return streams::catalog(*streams);
  progress(
      "warning: Ubuntu Simple Streams listing failed ({}); falling back to hardcoded series "
      "table\n",
      streams.error().message());
  return table_catalog();
}

Result<ResolvedImage> Ubuntu::resolve_release(std::string_view token,
                                              const http::Client& client) const {
  auto resolved = from_catalogue(token, client);
  if (resolved) return resolved;
  progress(
      "warning: Ubuntu Simple Streams resolution failed ({}); falling back to hardcoded "
      "series table\n",
      resolved.error().message());
  return from_table(token);
}

}  // namespace corvel::nocloud::ubuntu
