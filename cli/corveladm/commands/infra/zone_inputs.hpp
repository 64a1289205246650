// What the commands that assemble an infra zone's specification themselves share: secrets from
// files, the zone's uuid for its alias, and the certificate bootstrap token of a new zone.
#pragma once

#include <filesystem>

#include "corvel-admin-client/types/hardware.hpp"
#include "corvel-base/secret.hpp"
#include "corveladm/names.hpp"
#include "corveld-store/infra/first_boot.hpp"

namespace corveladm::commands {

/// The file's text without white space at its ends, which may be empty.
Result<Secret> read_trimmed(const std::filesystem::path& path, std::string_view label);

/// The same, refusing an empty one: "{label} file {path} is empty".
Result<Secret> read_notifyd_secret(std::string_view label, const std::filesystem::path& path);

/// "(unknown)" for a zone whose host is not on record.
std::string host_cn_text(const std::optional<Uuid>& host_cn);

/// The uuid of the registered zone that carries the alias, else a new one; and whether one did.
struct ZoneIdentity {
  Uuid id;
  bool registered = false;
};
Result<ZoneIdentity> zone_for_alias(const Client& client, std::string_view alias);

/// Refuses `--acme-staging` in a build that carries no staging roots.
Result<> check_acme_staging(bool acme_staging);

/// The roots that a staging certificate chains to, as the build carries them.
std::string_view acme_staging_anchors();

/// A one-shot token with which the new zone fetches its certificates.
Result<Secret> mint_certs_token(const Client& client, std::string_view domain,
                                std::string_view alias, Uuid zone, std::string_view failure);

/// The control NIC, net0.
struct ControlNic {
  std::string nic_tag, ip, netmask;
  uint16_t vlan_id = 0;
  uint32_t mtu = 1500;
};
store::InfraZoneNic nic(std::string_view interface, const ControlNic& control,
                        std::optional<std::string> gateway, bool primary);

/// The specification as the admin API carries it.
Result<admin::InfraZoneSpec> client_spec(const store::InfraZoneSpec& spec, std::string_view noun);

}  // namespace corveladm::commands
