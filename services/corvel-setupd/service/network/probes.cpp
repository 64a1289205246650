/*
 * Holds the probes beneath the preflight checks and builds the browser form's network defaults.
 * Most of them run a host tool through the Runner or exchange one packet with a server, and turn
 * the reply into a small value. Failures come back as an empty list, an empty optional or false,
 * so callers cannot tell a tool that failed from one that found nothing.
 */
#include "corvel-setupd/service/network/probes.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-setupd/service/network/console_network.hpp"
#include "dns-wire/dns.hpp"
#include "dns-wire/exchange.hpp"
#include "dns-wire/sntp.hpp"

namespace corvel::setupd::preflight {

std::vector<Current> parse_addresses(std::string_view text) {
  std::vector<Current> found;
  for (std::string_view line : lines(text)) {
    const auto first = split_once(line, ":");
    if (!first) continue;
    const auto second = split_once(first->second, ":");
    if (!second) continue;
    const auto [addrobj, type] = std::pair(first->first, second->first);
    const auto cidr = split_once(second->second, "/");
    if (!cidr) continue;
    const auto address = Ipv4Addr::parse(cidr->first);
    const auto prefix = parse_int<uint8_t>(cidr->second);
    if (!address || !prefix || *prefix > 32 || address->bits == 0 || address->bits >> 24 == 127)
      continue;
    found.push_back({.link = std::string(addrobj.substr(0, addrobj.find('/'))),
                     .address = *address,
                     .prefix = *prefix,
                     .dhcp = type == "dhcp"});
  }
  return found;
}

std::vector<Current> current_addresses(const Runner& runner) {
  const auto listed =
      runner.run_output("/usr/sbin/ipadm", {"show-addr", "-p", "-o", "addrobj,type,addr"});
  return listed ? parse_addresses(*listed) : std::vector<Current>{};
}

std::optional<Ipv4Addr> parse_default_gateway(std::string_view text) {
  for (std::string_view line : lines(text)) {
    // The first "gateway:" line decides; if its value is not an IPv4 address, later lines are not
    // tried.
    if (const auto rest = strip_prefix(trim(line), "gateway:")) {
      const auto gateway = Ipv4Addr::parse(trim(*rest));
      return gateway ? std::optional(*gateway) : std::nullopt;
    }
  }
  return std::nullopt;
}

bool console_takes_a_lease(const config::Plan& plan) {
  const auto admin = plan.networks.find("admin");
  return !plan.lan && admin != plan.networks.end() && admin->second.host_private;
}

double now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 counts as 0 instead of a negative time.
  if (since.count() < 0) return 0.0;
  return std::chrono::duration<double>(since).count();
}

// Drops the sign, so the caller must word the direction. 119 gives "119 seconds", 120 gives "2
// minutes", and 5400 is 1.5 hours, rounded to "2 hours".
std::string roughly(double seconds) {
  const double x = std::fabs(seconds);
  const auto shown = [](double value, std::string_view unit) {
    return fmt::format("{} {}", static_cast<int64_t>(std::llround(value)), unit);
  };
  if (x >= 86'400) return shown(x / 86'400, "days");
  if (x >= 3'600) return shown(x / 3'600, "hours");
  if (x >= 120) return shown(x / 60, "minutes");
  return shown(x, "seconds");
}

// False also when ping could not be run, which callers read as silence.
bool ping(const Runner& runner, Ipv4Addr address) {
  const auto run = runner.run_code_output("/usr/sbin/ping", {address.to_string(), "2"});
  return run && run->code == 0;
}

// Works from the top down: the address sits on the interface and the interface on the VNIC.
// Results are ignored because this also runs when no probe exists.
void remove_probe(const Runner& runner, std::string_view addrobj) {
  (void)runner.run_code_output("/usr/sbin/ipadm", {"delete-addr", "-r", std::string(addrobj)});
  (void)runner.run_code_output("/usr/sbin/ipadm", {"delete-if", "setupchk0"});
  (void)runner.run_code_output("/usr/sbin/dladm", {"delete-vnic", "-t", "setupchk0"});
}

// An address literal needs no DNS. For a name the resolvers are asked in order, and a reply
// without an A record moves on to the next one.
std::optional<Ipv4Addr> time_server_address(std::string_view server,
                                            const std::vector<Ipv4Addr>& resolvers) {
  if (auto address = Ipv4Addr::parse(server)) return *address;
  const std::vector<Duration> waits = {seconds(3)};
  for (const auto& resolver : resolvers) {
    const auto reply =
        dns_wire::dns_lookup({resolver, dns_wire::DNS_PORT}, server, dns_wire::TYPE_A, waits);
    if (!reply) continue;
    if (auto address = dns_wire::dns_first_a(*reply)) return address;
  }
  return std::nullopt;
}

std::optional<double> server_time(Ipv4Addr server) {
  // One generator per thread, since a shared one would need a lock; it is seeded once and not on
  // each call.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  // A fresh number goes out with each request and is handed to `sntp_time` along with the reply,
  // so the two calls must use the same one.
  const uint64_t nonce = random();
  const std::vector<Duration> waits = {seconds(3)};
  const auto reply =
      dns_wire::exchange({server, dns_wire::NTP_PORT}, dns_wire::sntp_request(nonce), waits);
  return reply ? dns_wire::sntp_time(*reply, nonce) : std::nullopt;
}

std::optional<api::NetworkDefaults> network_defaults(const Runner* runner, const Path& state_dir,
                                                     const config::Facts& facts) {
  // What was typed at the console wins over any lease and is marked as fixed; the host is then not
  // asked at all.
  if (auto typed = netask::load(state_dir)) {
    return api::NetworkDefaults{.mac = typed->mac,
                                .address = typed->ip,
                                .prefix_len = typed->prefix_len,
                                .gateway = typed->gateway,
                                .fixed = true};
  }
  if (!runner) return std::nullopt;
  const auto addresses = current_addresses(*runner);
  // The first DHCP address listed stands for the host; with none there are no defaults.
  const auto lease = std::ranges::find_if(addresses, [](const Current& c) { return c.dhcp; });
  if (lease == addresses.end()) return std::nullopt;
  api::NetworkDefaults defaults{.address = lease->address.to_string(), .prefix_len = lease->prefix};
  const auto nic = std::ranges::find_if(
      facts.nics, [&](const config::NicFact& nic) { return nic.name == lease->link; });
  // A lease on a link that the facts do not list still gives its address and prefix, just without
  // a MAC.
  if (nic != facts.nics.end()) defaults.mac = nic->mac;
  if (const auto route = runner->run_output("/usr/sbin/route", {"-n", "get", "default"})) {
    if (const auto gateway = parse_default_gateway(*route)) defaults.gateway = gateway->to_string();
  }
  return defaults;
}

}  // namespace corvel::setupd::preflight
