// The bootstrap plan: everything a genesis bootstrap and the later setup steps read, resolved
// once from the run's options, the setup profile, what an earlier run left on this host, and the
// defaults. A plain value, changed after it is built only by the placement of the object store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/file.hpp"
#include "corvel-base/secret.hpp"
#include "corveladm/setup/discovery.hpp"
#include "corveladm/setup/opts.hpp"
#include "corveld-store/compute/boot_projection.hpp"

namespace corveladm::setup {

/// The built-in addresses of a poc data center, on 192.168.250.0/24.
inline constexpr std::string_view POC_NETWORK = "192.168.250.0/24";
inline constexpr std::string_view POC_GZ = "192.168.250.1";
inline constexpr std::string_view POC_FDB = "192.168.250.2";
inline constexpr std::string_view POC_CORVELD = "192.168.250.10";
inline constexpr std::string_view POC_CLICKHOUSE = "192.168.250.11";
inline constexpr std::string_view POC_DORVAD = "192.168.250.12";
inline constexpr std::string_view POC_BOOTER = "192.168.250.13";

/// The host-private control network of a single-node data center.
struct EtherstubNet {
  std::string etherstub = "corvel0";
  /// The global zone's VNIC on the etherstub.
  std::string gz_vnic = "cpgz0";
  std::string gz_address;
  uint8_t gz_prefix = 0;
};

struct Plan {
  /// The link that the control-plane zones' control NICs ride: the etherstub in poc, the
  /// controller NIC tag in production.
  std::string control_nic_tag;
  std::string control_netmask;
  std::string admin_netmask;
  /// After discovery, possibly a comma-separated list of the FoundationDB peers.
  std::string fdb_ip;
  uint64_t fdb_memory_gb = 0;
  uint64_t fdb_disk_gb = 0;
  std::string corveld_ip;
  uint64_t corveld_memory_gb = 0;
  uint64_t corveld_disk_gb = 0;
  std::vector<std::string> dorvad_ips;
  DorvadSecrets dorvad_secrets;
  Secret duzazadov_admin_client_secret;
  /// The ID part of the cluster file.
  Secret fdb_cluster_secret;
  std::string channel_url;
  std::optional<EtherstubNet> host_private;
  std::optional<std::string> control_gateway;
  std::optional<std::string> admin_nic_tag;
  /// Absent: a DHCP lease.
  std::optional<std::string> corveld_admin_ip;
  std::optional<std::string> admin_gateway;
  std::optional<std::string> resolver;
  std::optional<std::string> dorva_cluster_name;
  std::optional<std::string> booter_ip;
  std::optional<std::string> clickhouse_ip;
  uint64_t clickhouse_memory_gb = 0;
  uint64_t clickhouse_disk_gb = 0;
  std::optional<Path> image_dir;
  std::optional<std::string> console_name;
  uint64_t dorvad_memory_gb = 0;
  uint64_t dorvad_disk_gb = 0;
  uint64_t replication = 0;
  std::optional<std::pair<Ipv4Addr, Ipv4Addr>> infra_range;
  bool insecure_issuer = false;
  bool with_dorvad = false;
  bool with_booter = false;
  bool with_clickhouse = false;
  /// The answers declared a host-private admin network.
  bool single_node = false;
};

/// Merges, value by value, the option, the profile's key, what this host holds from an earlier
/// run, and the default. Reads the host; changes nothing.
Result<Plan> resolve_plan(SetupOpts opts, const SetupHost& host);

/// An inclusive range of the answers; `label` names it in a refusal.
using store::parse_ipv4_range;

/// An IPv4 network in CIDR notation; an IPv6 one is refused.
Result<Cidr> parse_ipv4_cidr(std::string_view text);

/// The netmask of a prefix length, dotted.
std::string dotted_netmask(uint8_t prefix);

}  // namespace corveladm::setup
