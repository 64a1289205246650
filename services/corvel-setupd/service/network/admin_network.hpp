// The pure rules of bringing up the admin network from the answers or from the console: the link
// of a bound MAC, the file of the DNS servers and their check, the findings that stop a static
// address, and the pieces of a typed line of servers.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-config-core/finding.hpp"

namespace corvel::setupd::netup {

/// One "nameserver" line for each server, in order.
std::string resolv_conf(const std::vector<std::string>& servers);

/// Refuses a server that is not an IP address, before it is written where the host resolves by it.
Result<> check_resolvers(const std::vector<std::string>& servers);

/// The link name of this machine's NIC with that MAC, in any of the MAC's usual spellings.
Result<std::string> link_named(std::string_view mac, const std::vector<config::NicFact>& nics);

/// Why the admin NIC that the node at `index` binds cannot be used: the messages of the error
/// findings at or under its binding, joined by "; ". Nothing when there are none.
std::optional<std::string> admin_nic_refusal(const std::vector<config::Finding>& findings,
                                             size_t index);

}  // namespace corvel::setupd::netup

namespace corvel::setupd::netask {

/// A typed line of DNS servers cut at commas and white space, without empty pieces.
std::vector<std::string> resolver_pieces(std::string_view line);

/// The ports that the console offers: those in no aggregation, in the facts' order.
std::vector<config::NicFact> console_ports(const std::vector<config::NicFact>& nics);

}  // namespace corvel::setupd::netask
