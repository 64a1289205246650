/*
 * Moves the host's agent and corveladm's own stored config to a new endpoint. The endpoint is
 * chosen by whether the global zone resolves the instance's name to the expected address. For the
 * agent it is staged in an environment file, which must be written before the restart that makes
 * the agent read it. The config functions work separately, through Config.
 */
#include "corveladm/setup/repoint_agent.hpp"

#include <algorithm>
#include <ostream>

#include <arpa/inet.h>
#include <netdb.h>

#include "corvel-base/file.hpp"
#include "corvel-base/text.hpp"
#include "corveladm/session/password.hpp"

namespace corveladm::setup {
namespace {

constexpr unsigned AGENT_ENV_MODE = 0644;
constexpr std::string_view AGENT_SERVICE = "site/corvelagent";

// A line of blanks only gives an empty view, which matches no key.
std::string_view without_leading_blanks(std::string_view line) {
  const auto first = line.find_first_not_of(" \t");
  return first == std::string_view::npos ? std::string_view() : line.substr(first);
}

}  // namespace

// Drops each line that assigns the key, indented or not, and appends one assignment at the end, so
// repeated runs do not pile up. With K as the key, "A=1", " K=old", "B=2" becomes "A=1", "B=2",
// "K=new". A commented-out "#K=old" stays, as does a longer key, because the prefix includes the
// equals sign.
std::string repointed_agent_env(std::string_view text, std::string_view endpoint) {
  const auto prefix = fmt::format("{}=", AGENT_ENDPOINT_KEY);
  std::string result;
  for (const auto line : lines(text)) {
    if (without_leading_blanks(line).starts_with(prefix)) continue;
    result.append(line);
    result.push_back('\n');
  }
  return result + prefix + std::string(endpoint) + "\n";
}

// A missing file counts as empty and is created with the endpoint alone; a failed read returns
// before the write, so the existing settings are not lost.
Result<> repoint_agent_env(const Path& path, std::string_view endpoint, std::ostream& out) {
  const auto old = TRY(read_file_if_exists(path).context("read {}", path.string()));
  TRY(write_atomic(path, repointed_agent_env(old.value_or(""), endpoint), AGENT_ENV_MODE,
                   Umask::Ignored)
          .context("write {}", path.string()));
  out << fmt::format("  staged corvelagent endpoint \u2192 {}\n", endpoint);
  return {};
}

Result<> set_agent_enabled(const SetupHost& host, bool enable, std::ostream& out) {
  const std::string_view verb = enable ? "enable" : "disable";
  // With -s svcadm waits for the service to change state, which lets restart_agent follow a stop
  // directly with a start. A command that could not be run and one that exited with a failure give
  // separate errors.
  const auto ran = TRY(host.run({"svcadm", std::string(verb), "-s", std::string(AGENT_SERVICE)})
                           .context("svcadm {} -s {}", verb, AGENT_SERVICE));
  if (!ran.status.success())
    return fail("svcadm {} -s {} exited {}", verb, AGENT_SERVICE, ran.status.to_string());
  out << (enable ? "  corvelagent enabled against staged endpoint\n"
                 : "  corvelagent disabled (synchronous)\n");
  return {};
}

// Enabling a service that is already running would not restart it, hence the stop first. If the
// stop fails, the start is not tried.
Result<> restart_agent(const AgentToggle& toggle) {
  TRY(toggle(false).context("stop corvelagent to pick up the staged endpoint"));
  TRY(toggle(true).context(
      "corvelagent is DOWN: it stopped but did not restart against the staged endpoint; "
      "`svcadm enable -s site/corvelagent` and re-run"));
  return {};
}

// A failed lookup gives an empty list, which callers read as a name that does not resolve. The
// port only completes the query and is not returned.
std::vector<Ipv4Addr> system_ipv4_addresses(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), "8443", &hints, &found) != 0) return {};
  std::vector<Ipv4Addr> addresses;
  for (const auto* entry = found; entry; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET) continue;
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
    addresses.push_back({.bits = ntohl(address->sin_addr.s_addr)});
  }
  ::freeaddrinfo(found);
  return addresses;
}

// One match is enough, even if the name has other addresses too.
bool gz_resolves(const std::string& host, const Ipv4Addr& address, const Resolver& resolve) {
  const auto addresses = resolve(host);
  return std::ranges::find(addresses, address) != addresses.end();
}

// Without a secure domain the fallback is used silently. With one, the instance's URL is chosen
// only if its name resolves here to the given address, since the agent could not reach it by that
// name otherwise.
std::string gz_endpoint(const std::optional<std::string>& secure_domain,
                        const std::string& instance_host, const std::string& instance_url,
                        const Ipv4Addr& address, const std::string& fallback, std::ostream& out,
                        const Resolver& resolve) {
  if (!secure_domain) return fallback;
  if (gz_resolves(instance_host, address, resolve)) return instance_url;
  out << fmt::format(
      "WARNING: this GZ does not resolve {} to {}; staging {} onto {} (plaintext, host-local) "
      "instead of {}. Fix the GZ resolver (dnsedge0 first) and the agent's config-sync heal "
      "converges it; the plaintext listener retreats to loopback only after two days without "
      "such a client (#189).\n",
      instance_host, address, "corvelagent", fallback, instance_url);
  return fallback;
}

Result<> repoint_admin_config(const std::string& endpoint, std::ostream& out) {
  const auto stored = TRY(Config::load());
  // No config is created where none is stored, and an endpoint that already matches causes no
  // write.
  if (!stored || stored->endpoint == endpoint) return {};
  TRY(Config::update([&](std::optional<Config> config) -> Result<Config> {
        // Edits the config that the update supplies; the copy loaded earlier stands in only if
        // there is none.
        auto changed = std::move(config).value_or(*stored);
        changed.endpoint = endpoint;
        return changed;
      }).context("re-point corveladm config"));
  out << fmt::format("re-pointed corveladm config: {} \u2192 {}\n", stored->endpoint, endpoint);
  return {};
}

Result<> persist_admin_config(const std::string& endpoint, Tokens tokens) {
  // The loaded value is dropped; the call is there so that a config that fails to load ends the
  // function before the update.
  TRY(Config::load());
  return Config::update([&](std::optional<Config> previous) -> Result<Config> {
           return reauthenticated_config(std::move(previous), endpoint, std::move(tokens));
         })
      .context("persist corveladm config");
}

}  // namespace corveladm::setup
