/*
 * Gathers the credentials and the console address that a finished install leaves behind. Handoff
 * files are copied into the credentials directory and parsed from the text just read; the same
 * credentials can be rebuilt later from the copies, because both ways share one table of files and
 * service names. The console URL comes from the control-plane zone's metadata, read with the zone
 * tool, and moves to the primary NIC when its host is a literal address that the zone does not
 * hold. For a host given by name, the zone's address listing can supply a DHCP address instead.
 */
#include "corvel-setupd/service/install/handover.hpp"

#include <array>

#include "corvel-base/address.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corvel-setupd/service/network/probes.hpp"
#include "corvel-setupd/service/storage/root_password.hpp"
#include "corveld-cn-platform/tool.hpp"

namespace corvel::setupd::handover {
namespace {

// The service name is also the file name of the kept copy, so changing it makes copies from
// earlier installs unfindable.
struct Handoff {
  std::string_view file;
  std::string_view service;
};
constexpr std::array<Handoff, 2> HANDOFFS = {
    {{"/root/corvel-root-password", "corveld"}, {"/root/corvel-sso-root-password", "sso"}}};
// Tried in this order; the first alias that gives a result wins.
constexpr std::array<std::string_view, 2> CONSOLE_ZONES = {"corvel-corveld1", "corvel-corveld"};

// Finds the first "key=value" line. The "=" must follow the key directly, so "username" does not
// match "username2=x"; a value may itself contain "=". An empty value is returned as empty text,
// not as missing.
std::optional<std::string> field(std::string_view text, std::string_view key) {
  for (std::string_view line : lines(text)) {
    if (line.starts_with('#')) continue;
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=')
      return std::string(trim(line.substr(key.size() + 1)));
  }
  return std::nullopt;
}

std::optional<std::string> read_text(const Path& path) {
  auto text = read_file(path);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

/// The trimmed output of the zone tool, when it succeeds and says something.
std::optional<std::string> quarn(const Runner& runner, const Arguments& args) {
  const auto out = runner.run_output("/usr/sbin/quarn", args);
  if (!out || trim(*out).empty()) return std::nullopt;
  return std::string(trim(*out));
}

// Gives none for a host name, which is how callers tell a name from a literal address. Brackets
// come off first, so "[fd00::1]" parses as fd00::1.
std::optional<IpAddr> host_address(std::string_view host) {
  while (host.starts_with('[')) host.remove_prefix(1);
  while (host.ends_with(']')) host.remove_suffix(1);
  auto address = IpAddr::parse(host);
  return address ? std::optional(*address) : std::nullopt;
}

std::string url_host(const IpAddr& address) {
  return address.is_v6() ? fmt::format("[{}]", address.to_string()) : address.to_string();
}

std::optional<std::string> console_zone(const Runner& runner) {
  for (std::string_view alias : CONSOLE_ZONES) {
    if (auto uuid = quarn(runner, {"lookup", "-1", fmt::format("alias={}", alias)})) return uuid;
  }
  return std::nullopt;
}

/// The published URL, moved to the primary NIC's address when the zone does not hold its host.
ConsoleUrl on_a_held_address(std::string published, const record::Value& nics) {
  const auto parts = split_url_host(published);
  const auto address = parts ? host_address(parts->host) : std::nullopt;
  // A host name cannot be compared with the NICs, and without a NIC list there is nothing to
  // compare, so the URL stays as published.
  if (!address || !nics.is_array() || nics.elements().empty()) return {std::move(published)};
  const auto ip_of = [](const record::Value& nic) -> std::optional<IpAddr> {
    const auto text = nic["ip"].as_string();
    if (!text) return std::nullopt;
    auto ip = IpAddr::parse(*text);
    return ip ? std::optional(*ip) : std::nullopt;
  };
  for (const auto& nic : nics.elements()) {
    const auto held = ip_of(nic);
    if (held && held->is_v6() == address->is_v6() && *held == *address)
      return {std::move(published)};
  }
  for (const auto& nic : nics.elements()) {
    if (nic["primary"].as_bool() != true) continue;
    const auto primary = ip_of(nic);
    if (!primary) break;
    return {fmt::format("{}://{}{}", parts->scheme, url_host(*primary), parts->rest),
            std::move(published)};
  }
  return {std::move(published)};
}

}  // namespace

std::optional<api::InstallCredential> parse_handoff(std::string_view service,
                                                    std::string_view text) {
  auto endpoint = field(text, "endpoint");
  auto username = field(text, "username");
  auto password = field(text, "password");
  if (!endpoint || !username || !password) return std::nullopt;
  return api::InstallCredential{.service = std::string(service),
                                .endpoint = std::move(*endpoint),
                                .username = std::move(*username),
                                .password = Secret(std::move(*password))};
}

Result<api::InstallResult> collect(const Path& credentials_dir,
                                   std::optional<std::string> console_url) {
  TRY(make_directories(credentials_dir).context("create {}", credentials_dir));
  api::InstallResult result{.console_url = std::move(console_url)};
  for (const auto& [file, service] : HANDOFFS) {
    const auto text = read_text(std::string(file));
    if (!text) continue;
    // The copy is written before parsing, so a handoff file that lacks a field is still kept
    // although it yields no credential. A failed write ends the collection with its error.
    TRY(storage::write_private(credentials_dir / service, *text));
    if (auto credential = parse_handoff(service, *text))
      result.credentials.push_back(std::move(*credential));
  }
  return result;
}

api::InstallResult kept(const Path& credentials_dir, std::optional<std::string> console_url) {
  api::InstallResult result{.console_url = std::move(console_url)};
  for (const auto& [file, service] : HANDOFFS) {
    const auto text = read_text(credentials_dir / service);
    // A copy that is absent or unreadable costs its own credential and leaves the others.
    if (!text) continue;
    if (auto credential = parse_handoff(service, *text))
      result.credentials.push_back(std::move(*credential));
  }
  return result;
}

std::optional<UrlParts> split_url_host(std::string_view url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  const size_t start = scheme_end + 3;
  const size_t end = std::min(url.find_first_of("/?#", start), url.size());
  size_t host_start = start;
  // The search for "@" stops at the end of the authority, so one in the path or query does not
  // move the start of the host.
  if (const size_t at = url.substr(start, end - start).rfind('@'); at != std::string_view::npos)
    host_start = start + at + 1;
  std::string_view authority = url.substr(host_start, end - host_start);
  size_t host_length;
  // The colons inside an IPv6 literal are not port separators, so the host runs to the closing
  // bracket, or to the end of the authority when there is none.
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    host_length = close == std::string_view::npos ? authority.size() : close + 1;
  } else {
    host_length = std::min(authority.find(':'), authority.size());
  }
  return UrlParts{.scheme = url.substr(0, scheme_end),
                  .host = authority.substr(0, host_length),
                  .rest = url.substr(host_start + host_length)};
}

std::optional<ConsoleUrl> corveld_console_url(const Runner& runner) {
  for (std::string_view alias : CONSOLE_ZONES) {
    const auto uuid = quarn(runner, {"lookup", "-1", fmt::format("alias={}", alias)});
    if (!uuid) continue;
    const auto described = quarn(runner, {"get", *uuid});
    // Any failure from here on moves to the next alias, so a zone without a published URL does not
    // hide one that has it.
    if (!described) continue;
    const auto zone = record::from_json(*described);
    if (!zone || !zone->is_object()) continue;
    const auto published = (*zone)["customer_metadata"]["corvel:admin_public_url"].as_string();
    if (!published) continue;
    return on_a_held_address(std::string(*published), (*zone)["nics"]);
  }
  return std::nullopt;
}

std::optional<std::string> console_url_by_lease(std::string_view url, std::string_view addresses) {
  const auto parts = split_url_host(url);
  // A URL whose host is already an address gets no replacement.
  if (!parts || host_address(parts->host)) return std::nullopt;
  for (const auto& current : preflight::parse_addresses(addresses)) {
    if (current.dhcp)
      return fmt::format("{}://{}{}", parts->scheme, current.address.to_string(), parts->rest);
  }
  return std::nullopt;
}

std::optional<std::string> console_zone_addresses(const Runner& runner) {
  const auto zone = console_zone(runner);
  if (!zone) return std::nullopt;
  const auto listed = cn_platform::zone_exec(
      *zone, {"/usr/sbin/ipadm", "show-addr", "-p", "-o", "addrobj,type,addr"});
  // A listing that was cut short or came from a failed command is dropped whole, so a partial one
  // is never searched for a lease.
  if (!listed || listed->timed_out || listed->overflowed || !listed->status.success())
    return std::nullopt;
  return from_utf8_lossy(listed->out);
}

}  // namespace corvel::setupd::handover
