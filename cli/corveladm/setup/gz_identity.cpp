/*
 * Reads and adjusts small pieces of global zone state: the resolver file, the server's UUID and a
 * password found in a zone's log. Text handling is kept in functions that take strings, with thin
 * wrappers that do the file or command access. Nothing here stops a setup run: resolver trouble is
 * written as a warning, and the lookups return an empty optional for the caller to judge.
 */
#include "corveladm/setup/gz_identity.hpp"

#include <ostream>
#include <vector>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "host-resources/resources/fs.hpp"

namespace corveladm::setup {

// Puts dnsedge first and keeps the other servers in their order: with dnsedge D, the list A, D, B
// becomes D, A, B. Returns nullopt when nothing needs to change, so a second pass over its own
// result writes nothing.
std::optional<HealedResolver> healed_resolv_conf(std::string_view text, std::string_view dnsedge,
                                                 std::string_view zone,
                                                 const std::optional<std::string>& fallback) {
  std::vector<std::string> existing;
  std::string kept;
  bool has_search = false;
  for (auto line : lines(text)) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto words = split_whitespace(line);
    if (!words.empty() && words[0] == "nameserver") {
      // A nameserver line without an address is dropped; the others are collected here and written
      // back after all kept lines.
      if (words.size() > 1) existing.emplace_back(words[1]);
      continue;
    }
    has_search = has_search || (!words.empty() && words[0] == "search");
    kept.append(line).push_back('\n');
  }

  std::vector<std::string> servers{std::string(dnsedge)};
  for (const auto& server : existing)
    if (server != dnsedge) servers.push_back(server);
  // The fallback is added only if dnsedge would otherwise stand alone; existing servers already
  // serve that purpose.
  if (servers.size() == 1 && fallback && *fallback != dnsedge) servers.push_back(*fallback);

  const bool add_search = !zone.empty() && !has_search;
  // Equality also covers duplicates: D, D differs from the wanted D, so the file is rewritten.
  if (!add_search && servers == existing) return std::nullopt;

  if (add_search) kept += fmt::format("search {}\n", zone);
  for (const auto& server : servers) kept += fmt::format("nameserver {}\n", server);
  return HealedResolver{std::move(kept), existing.empty() ? "none" : existing.front()};
}

void heal_gz_resolver(const host_resources::resources::Fs& fs, const DnsGenesis& dns,
                      const std::optional<std::string>& fallback, std::ostream& out,
                      std::ostream& err) {
  const Path path(GZ_RESOLV_CONF);
  std::string text;
  // A missing file is treated as empty text and gets created, but an unreadable one is left alone.
  if (fs.file_exists(path)) {
    auto read = fs.file_read(path);
    if (!read) {
      err << fmt::format("warning: could not heal GZ resolv.conf: {}\n",
                         read.error().context(fmt::format("read {}", path)).joined());
      return;
    }
    text = std::move(*read);
  }
  const auto healed = healed_resolv_conf(text, dns.admin_address, dns.dns.domain, fallback);
  if (!healed) return;
  // Replaced in one step, so that the host never resolves from half a file.
  if (auto written = fs.file_write(path, healed->content, 0644); !written) {
    err << fmt::format("warning: could not heal GZ resolv.conf: {}\n",
                       written.error().context(fmt::format("write {}", path)).joined());
    return;
  }
  out << fmt::format("  GZ resolv.conf: dnsedge0 ({}) set as primary resolver (was: {})\n",
                     dns.admin_address, corvel::scrub(healed->was));
}

std::optional<Uuid> host_server_uuid(const SetupHost& host) {
  // A failed command, invalid JSON, and a missing, non-string or malformed UUID all give the same
  // empty result.
  const auto output = host.run({"sysinfo"});
  if (!output || !output->status.success()) return std::nullopt;
  const auto info = record::from_json(output->out);
  if (!info) return std::nullopt;
  const auto* uuid = info->find("UUID");
  const auto text = uuid ? uuid->as_string() : std::nullopt;
  if (!text) return std::nullopt;
  auto parsed = Uuid::parse(*text);
  if (!parsed) return std::nullopt;
  return *parsed;
}

std::optional<Secret> password_in_log(std::string_view text) {
  constexpr std::string_view MARKER = "password:";
  // The first line with the marker decides: if nothing follows it, later lines are not searched.
  for (const auto line : lines(text)) {
    const auto at = line.find(MARKER);
    if (at == std::string_view::npos) continue;
    const auto password = trim(line.substr(at + MARKER.size()));
    if (password.empty()) return std::nullopt;
    return Secret(std::string(password));
  }
  return std::nullopt;
}

std::optional<Secret> harvest_password(const SetupHost& host, const Uuid& zone,
                                       std::string_view path) {
  // A missing zone or file, and a log without the line, all end zlogin with a failure.
  const auto output = zone_exec(host, zone, {"grep", "password:", std::string(path)});
  // Checked before parsing, so output from a failed command is never taken for a password.
  if (!output || !output->status.success()) return std::nullopt;
  return password_in_log(corvel::from_utf8_lossy(output->out));
}

}  // namespace corveladm::setup
