// What the commands that assemble an infra zone's specification themselves share: the flags that
// place the zone, secrets from files, the zone's uuid for its alias, and the certificates of a new
// zone.
#pragma once

#include <filesystem>

#include "corvel-admin-client/types/hardware.hpp"
#include "corvel-admin-client/types/shared/common.hpp"
#include "corvel-base/address.hpp"
#include "corvel-base/secret.hpp"
#include "corveladm/context.hpp"
#include "corveladm/names.hpp"
#include "corveld-store/infra/first_boot.hpp"
#include "corveld-store/infra/zone_spec.hpp"

namespace corveladm::commands {

/// The control NIC, net0.
struct ControlNic {
  std::string nic_tag, ip, netmask;
  uint16_t vlan_id = 0;
  uint32_t mtu = 1500;
};

/// What one command says differently about the zone it places.
struct ZoneForm {
  std::string_view alias;  ///< The default of `--alias`; empty where the command names the zone.
  uint64_t ram_gb = 1;
  uint64_t disk_gb = 10;
  std::string_view gateway_help = "Control-network gateway";
  std::string_view disk_help = "Zone disk quota in GiB";
  /// Whether `--control-ip` is read as an IPv4 address when the line is parsed; otherwise its text
  /// goes to the control plane as given.
  bool control_ip_is_address = false;
};

/// What a command adds to the placement to make a zone's specification.
struct ZoneSpecParts {
  Uuid zone;
  store::InfraZoneKind kind{};
  std::string alias;
  uint32_t cpu_cap = 200;
  std::vector<store::InfraZoneNic> nics;  ///< Empty: net0 alone, with the gateway.
  store::ZoneMetadata metadata;
};

/// Where a provisioned zone goes and how large it is: the node, the image, its name, its control
/// NIC, its memory and disk, its resolvers, and whether to wait for the operation.
struct ZoneArgs {
  ZoneForm form;
  Ref target_cn;
  Uuid image;
  std::optional<std::string> image_stamp;
  std::string alias;
  Ipv4Addr control_address;  ///< `--control-ip` where the form reads it as an address.
  std::string control_text;  ///< `--control-ip` elsewhere.
  std::string nic_tag, netmask, gateway;
  uint16_t vlan_id = 0;
  uint32_t mtu = 0;
  uint64_t ram_gb = 0, disk_gb = 0;
  std::vector<std::string> resolvers;
  bool no_wait = false;

  void declare(Args& a);

  ControlNic control() const;

  store::InfraZoneSpec spec(ZoneSpecParts parts) const;

  /// Provisions the zone on `cn` with the image's stamp, waiting unless `--no-wait`; `noun` names
  /// the kind of zone in a failure.
  Result<> provision(Context& ctx, const Client& client, const store::InfraZoneSpec& spec, Uuid cn,
                     std::string_view noun) const;
};

/// The memory and disk of one zone among several that a command sizes: `--<name>-memory <GIB>` and
/// `--<name>-disk <GIB>`, each unset unless given, the defaults only named in help.
struct ZoneSizeForm {
  std::string_view name;  ///< "fdb" for `--fdb-memory`.
  std::string_view zone;  ///< The zone's alias, as help names it.
  std::string_view memory_default, disk_default;
};
void add_zone_size(Args& a, const ZoneSizeForm& form, std::optional<uint64_t>& memory_gb,
                   std::optional<uint64_t>& disk_gb);

/// The database cluster that the zone joins.
struct FdbPeerArgs {
  std::string_view secret_help = "File holding the FDB cluster shared secret";
  std::string peers;
  std::filesystem::path secret_file;

  void declare(Args& a);
};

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

/// A one-shot token with which the new zone fetches its certificates; for a DorvaFS service, the
/// certificate of that service.
Result<Secret> mint_certs_token(const Client& client, std::string_view domain,
                                std::string_view alias, Uuid zone, std::string_view failure,
                                std::optional<admin::DorvafsServiceRole> dorvafs = std::nullopt);

/// How a new zone fetches its certificates at first boot.
struct ZoneCerts {
  std::string_view domain;
  std::string_view corveld_url;
  bool acme_staging = false;
  std::vector<std::string> restart_fmris;
  std::string_view failure;  ///< The context of a failed mint.
};

/// Mints the new zone's certificates token and adds it, with where to fetch from, to the zone's
/// first boot. A registered zone already holds its certificates and gets nothing.
Result<store::ZoneMetadata> with_zone_certs(const Client& client, store::ZoneMetadata metadata,
                                            std::string_view alias, const ZoneIdentity& zone,
                                            ZoneCerts certs);

store::InfraZoneNic nic(std::string_view interface, const ControlNic& control,
                        std::optional<std::string> gateway, bool primary);

/// The specification as the admin API carries it.
Result<admin::InfraZoneSpec> client_spec(const store::InfraZoneSpec& spec, std::string_view noun);

}  // namespace corveladm::commands
