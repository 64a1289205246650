#include "corveladm/commands/infra/zone_inputs.hpp"

#include "corvel-admin-client/core.hpp"
#include "corvel-base/file.hpp"
#include "corvel-base/text.hpp"
#include "corvel-cli-core/cli_error.hpp"
#include "corvel-record/json.hpp"
#include "corvel-settings/settings.hpp"
#include "corveladm/resolve/fleet.hpp"

namespace corveladm::commands {

Result<Secret> read_trimmed(const std::filesystem::path& path, std::string_view label) {
  const auto text = TRY(read_file(path).context("read {} {}", label, path.string()));
  return Secret(std::string(trim(text)));
}

Result<Secret> read_notifyd_secret(std::string_view label, const std::filesystem::path& path) {
  auto secret = TRY(read_trimmed(path, label));
  if (secret.empty()) return fail("{} file {} is empty", label, path.string());
  return secret;
}

std::string host_cn_text(const std::optional<Uuid>& host_cn) {
  return host_cn ? host_cn->to_string() : "(unknown)";
}

Result<ZoneIdentity> zone_for_alias(const Client& client, std::string_view alias) {
  const auto zones =
      TRY(resolve::all_infra_zones(client).context("list infra zones before convergence"));
  for (const auto& zone : zones)
    if (zone.alias == alias) return ZoneIdentity{.id = zone.id, .registered = true};
  return ZoneIdentity{.id = Uuid::random()};
}

std::string_view acme_staging_anchors() {
  return settings::ACME_STAGING_ROOTS;
}

Result<> check_acme_staging(bool acme_staging) {
  if (acme_staging && acme_staging_anchors().empty())
    return usage_error(
        "--acme-staging needs the staging roots, and this build carries none "
        "(CORVEL_ACME_STAGING_ROOTS)");
  return {};
}

Result<Secret> mint_certs_token(const Client& client, std::string_view domain,
                                std::string_view alias, Uuid zone, std::string_view failure) {
  const auto issued = TRY(
      client.certificate_bootstrap_token_create()
          .body({.description = std::string(alias), .zone = std::string(domain), .zone_uuid = zone})
          .send()
          .context("{}", failure));
  return Secret(issued.token);
}

store::InfraZoneNic nic(std::string_view interface, const ControlNic& control,
                        std::optional<std::string> gateway, bool primary) {
  return {.interface = std::string(interface),
          .nic_tag = control.nic_tag,
          .ip = control.ip,
          .netmask = control.netmask,
          .gateway = std::move(gateway),
          .vlan_id = control.vlan_id,
          .mtu = control.mtu,
          .primary = primary};
}

Result<admin::InfraZoneSpec> client_spec(const store::InfraZoneSpec& spec, std::string_view noun) {
  return record::from_value<admin::InfraZoneSpec>(record::to_value(spec))
      .context("convert {} spec to the client type", noun);
}

}  // namespace corveladm::commands
