// What the global zone of the first headnode needs of setup beside its zones: its resolver turned
// towards the data center's own DNS edge, its server uuid, and the one-time root password that
// corveld printed into its bootstrap log.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/secret.hpp"
#include "corvel-base/uuid.hpp"
#include "corveladm/setup/dns_genesis.hpp"
#include "corveladm/setup/host.hpp"

namespace host_resources::resources {
class Fs;
}

namespace corveladm::setup {

inline constexpr std::string_view GZ_RESOLV_CONF = "/etc/resolv.conf";
/// Where corveld prints the first administrator's one-time password, inside its zone.
inline constexpr std::string_view CORVELD_BOOTSTRAP_LOG = "/data/state/corveld/server.out";

struct HealedResolver {
  std::string content;
  /// The first name server before, or "none".
  std::string was;
};

/// The resolver file with `dnsedge` first and a search line for `zone`; nothing when it already
/// has both.
std::optional<HealedResolver> healed_resolv_conf(std::string_view text, std::string_view dnsedge,
                                                 std::string_view zone,
                                                 const std::optional<std::string>& fallback);

/// Never fails its caller: what goes wrong is a warning on `err`.
void heal_gz_resolver(const host_resources::resources::Fs& fs, const DnsGenesis& dns,
                      const std::optional<std::string>& fallback, std::ostream& out,
                      std::ostream& err);

/// This host's server uuid, as `sysinfo` reports it; nothing when it cannot tell.
std::optional<Uuid> host_server_uuid(const SetupHost& host);

/// The text after "password:" on the first line that has it, trimmed; nothing when it is empty.
std::optional<Secret> password_in_log(std::string_view text);

/// The password that `path` in the zone holds; nothing when the zone, the file or the line is
/// missing.
std::optional<Secret> harvest_password(const SetupHost& host, const Uuid& zone,
                                       std::string_view path);

}  // namespace corveladm::setup
