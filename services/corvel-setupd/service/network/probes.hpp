// What the installer reads of the network it runs on, for the browser's defaults and the
// preflight checks: the host's IPv4 addresses and default gateway, whether an address answers a
// ping, the removal of the DHCP probe interface, and the address the machine is reached on now.
// None of them fails: what cannot be read is simply not there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/file.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-config-core/plan/plan.hpp"
#include "corvel-setupd/api/documents.hpp"
#include "corvel-setupd/service/runner.hpp"

namespace corvel::setupd::preflight {

/// One IPv4 address the host has now.
struct Current {
  /// The address object's name up to its first "/".
  std::string link;
  Ipv4Addr address;
  uint8_t prefix = 0;
  bool dhcp = false;
  bool operator==(const Current&) const = default;
};

/// The lines of `ipadm show-addr -p -o addrobj,type,addr`, without loopback, unspecified and
/// IPv6 addresses.
std::vector<Current> parse_addresses(std::string_view text);
std::vector<Current> current_addresses(const Runner& runner);

/// The "gateway:" line of `route -n get default`; the first such line decides.
std::optional<Ipv4Addr> parse_default_gateway(std::string_view text);

/// A single node without fixed LAN addresses: its console takes a DHCP lease of its own.
bool console_takes_a_lease(const config::Plan& plan);

/// The system clock in seconds since 1970; 0 before it.
double now();

/// "2 minutes", "3 days": the size of a time difference, either way.
std::string roughly(double seconds);

/// Whether the address answers the host's ping within its 2 seconds.
bool ping(const Runner& runner, Ipv4Addr address);

/// Removes the DHCP probe interface `setupchk0` and the address object `addrobj` on it, whatever
/// of them exists.
void remove_probe(const Runner& runner, std::string_view addrobj);

/// A time server's address: the text itself when it is an IPv4 address, else the first A record
/// that one of the resolvers gives for it, each asked once with a wait of 3 seconds.
std::optional<Ipv4Addr> time_server_address(std::string_view server,
                                            const std::vector<Ipv4Addr>& resolvers);

/// The server's time in seconds since 1970, from one SNTP query with a wait of 3 seconds.
std::optional<double> server_time(Ipv4Addr server);

/// The network typed at the console, or else the host's first DHCP lease with its default route.
std::optional<api::NetworkDefaults> network_defaults(const Runner* runner, const Path& state_dir,
                                                     const config::Facts& facts);

}  // namespace corvel::setupd::preflight
