// When the control plane moves to its successor, the two clients on the headnode follow it: the
// node agent, which reads its endpoint from an environment file when it starts, and the
// operator's corveladm configuration.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/file.hpp"
#include "corveladm/session/config.hpp"
#include "corveladm/setup/host.hpp"

namespace corveladm::setup {

inline constexpr std::string_view AGENT_ENV = "/opt/corvel/corvelagent/etc/agent.env";
inline constexpr std::string_view AGENT_ENDPOINT_KEY = "CORVELAGENT_ENDPOINT";

/// The file with exactly one endpoint line, the last; every other line is kept as it stands, in
/// its order. No line end is doubled, and a carriage return before one is dropped.
std::string repointed_agent_env(std::string_view text, std::string_view endpoint);

/// Rewrites the file in one step (`write_atomic`), mode 0644 whatever the umask; a missing file is
/// created. The old file stays whole when any step fails.
Result<> repoint_agent_env(const Path& path, std::string_view endpoint, std::ostream& out);

/// Stops or starts the agent, returning once the service manager has done it.
using AgentToggle = std::function<Result<>(bool enable)>;

/// `svcadm enable|disable -s site/corvelagent` through `host`.
Result<> set_agent_enabled(const SetupHost& host, bool enable, std::ostream& out);

/// A stop and a start, so that the agent reads its staged endpoint. A failed start says that the
/// agent is down and how to bring it up.
Result<> restart_agent(const AgentToggle& toggle);

/// Resolves a host name to its IPv4 addresses; a failed lookup gives none.
using Resolver = std::function<std::vector<Ipv4Addr>(const std::string& host)>;

/// The system resolver, for port 8443.
std::vector<Ipv4Addr> system_ipv4_addresses(const std::string& host);

/// Whether this global zone's resolver gives `address` among the IPv4 addresses of `host`.
bool gz_resolves(const std::string& host, const Ipv4Addr& address,
                 const Resolver& resolve = system_ipv4_addresses);

/// Where the agent should talk: the instance URL by name when this global zone resolves the name
/// to the successor, else `fallback`, with a warning that says how it heals.
std::string gz_endpoint(const std::optional<std::string>& secure_domain,
                        const std::string& instance_host, const std::string& instance_url,
                        const Ipv4Addr& address, const std::string& fallback, std::ostream& out,
                        const Resolver& resolve = system_ipv4_addresses);

/// Points an existing corveladm configuration at `endpoint`, leaving the rest of it; nothing is
/// written when there is no configuration or it names `endpoint` already.
Result<> repoint_admin_config(const std::string& endpoint, std::ostream& out);

/// Stores `endpoint` and `tokens` as the operator's configuration. Of one that exists, the issuer,
/// the image sources, the scope and the second-factor flag are kept; a new one has the defaults.
Result<> persist_admin_config(const std::string& endpoint, Tokens tokens);

}  // namespace corveladm::setup
