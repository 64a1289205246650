/*
 * Builds the description of the object store that setup hands on when it registers the image
 * store. The first dorvad address carries the admin endpoint, and the S3 endpoint too unless ACME
 * is enabled, when S3 is reached over HTTPS by name under the DNS domain. The host of whichever S3
 * URL results is then paired with that same first address.
 */
#include "corveladm/setup/storage_spec.hpp"

#include "corvel-http/url.hpp"
#include "corvel-settings/settings.hpp"

namespace corveladm::setup {
namespace {

constexpr uint16_t ADMIN_PORT = 7101;
constexpr uint16_t S3_PORT = 7443;

/// The host name of a URL; an IPv6 address without its brackets.
std::optional<std::string> host_of(std::string_view url) {
  auto parsed = http::Url::parse(url);
  if (!parsed || parsed->host().empty()) return std::nullopt;
  std::string_view host = parsed->host();
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  return std::string(host);
}

}  // namespace

std::string_view acme_staging_roots() {
  return settings::ACME_STAGING_ROOTS;
}

std::optional<image_store::StorageBootstrapSpec> dorva_storage_bootstrap_spec(
    const Plan& plan, const DnsGenesis* dns) {
  // This must come before the call of front(), which is undefined on an empty list.
  if (!plan.dorva_cluster_name || plan.dorvad_ips.empty()) return std::nullopt;

  const auto& first = plan.dorvad_ips.front();
  const auto* acme = dns && dns->dns.acme ? &*dns->dns.acme : nullptr;
  const bool staging = acme && acme->directory.text == corvel::config::AcmeDirectory::STAGING;

  image_store::StorageBootstrapSpec spec{
      .name = *plan.dorva_cluster_name,
      .admin_endpoint = fmt::format("http://{}:{}", first, ADMIN_PORT),
      .s3_endpoint = acme && acme->enabled
                         ? fmt::format("https://s3.{}:{}", dns->dns.domain, S3_PORT)
                         : fmt::format("http://{}:{}", first, S3_PORT),
      .admin_token = plan.dorvad_secrets.admin_token,
      .region = "us-east-1",
      .bucket = "corvel-images",
      .access_key_id = plan.dorvad_secrets.root_access_key_id,
      .secret_access_key = plan.dorvad_secrets.root_secret_access_key,
      .anchors_pem = staging ? std::string(acme_staging_roots()) : std::string(),
  };
  const auto host = host_of(spec.s3_endpoint);
  const auto address = IpAddr::parse(first);
  if (host && address) spec.resolve_pin = std::pair{*host, *address};
  return spec;
}

}  // namespace corveladm::setup
