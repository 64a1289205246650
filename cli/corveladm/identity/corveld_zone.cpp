/*
 * Reads and changes the corveld zone through the host's zone engine: its customer metadata,
 * hostname, restart and LAN address. corveld_zone finds the zone by alias, and the CorveldZone it
 * gives keeps a pointer to the host, which must outlive it. Metadata is changed under the zone's
 * lock, taken by write itself or beforehand by a caller that uses write_held.
 */
#include "corveladm/identity/corveld_zone.hpp"

#include "corveladm/identity/issuer.hpp"
#include "corveladm/session/zone_exec.hpp"
#include "corveld-quarn/lifecycle/control.hpp"
#include "corveld-quarn/lifecycle/get.hpp"
#include "corveld-quarn/lifecycle/update.hpp"

namespace corveladm {
namespace {

using namespace std::chrono_literals;

/// A zone's own listing of its addresses: a moment's work for a running zone.
constexpr Duration ADDRESS_LISTING_BOUND = 60s;

}  // namespace

Result<std::optional<std::string>> CorveldZone::read(std::string_view key) {
  auto described = quarn::get(*host_, uuid_);
  if (!described) return described.error().context(fmt::format("read {} from zone {}", key, uuid_));
  // The outer result tells whether the lookup worked, the inner one whether the zone exists. A
  // zone that is gone reads like a key that is not set.
  if (!*described) return std::nullopt;
  const auto* value = (*described)->customer_metadata.find(key);
  if (!value) return std::nullopt;
  const auto text = value->as_string();
  if (!text) return std::nullopt;
  return std::string(*text);
}

Result<> CorveldZone::write(const quarn::JsonMap& entries) {
  // `held` has to live until write_held returns. A caller that already has the lock uses
  // write_held directly instead of asking for it twice.
  const auto held = TRY(lock());
  return write_held(entries);
}

Result<quarn::ZoneLock> CorveldZone::lock() {
  return quarn::ZoneLock::acquire(uuid_).context("lock zone {}", uuid_.to_string());
}

Result<> CorveldZone::write_held(const quarn::JsonMap& entries) {
  auto written = quarn::set_customer_metadata_in(*host_, uuid_, entries);
  // The cause is flattened into one message here, unlike in restart, where context keeps it as a
  // link of the chain.
  if (!written)
    return fail("set customer_metadata on zone {}: {}", uuid_, written.error().joined());
  return {};
}

Result<> CorveldZone::restart() {
  return quarn::reboot(*host_, uuid_).context("restart zone {}", uuid_.to_string());
}

Result<std::optional<std::string>> CorveldZone::hostname() {
  auto described = quarn::get(*host_, uuid_);
  if (!described) return fail("read zone {}: {}", uuid_, described.error().joined());
  if (!*described) return std::nullopt;
  return (*described)->hostname;
}

Result<> CorveldZone::set_hostname(std::string_view label) {
  auto set = quarn::set_hostname_in(*host_, uuid_, label);
  if (!set) return fail("set the hostname of zone {}: {}", uuid_, set.error().joined());
  return {};
}

Result<Ipv4Addr> CorveldZone::lan_address() {
  const auto gate = TRY(open_host());
  const auto output = TRY(zone_exec(Host::local(gate), uuid_,
                                    {"/usr/sbin/ipadm", "show-addr", "-p", "-o", "type,addr"},
                                    std::nullopt, ADDRESS_LISTING_BOUND)
                              .context("list the addresses of zone {}", uuid_.to_string()));
  // A listing that was stopped may be cut short, so this comes before the output is searched;
  // otherwise a slow zone could pass for one without an address.
  if (output.timed_out)
    return fail("ipadm show-addr in zone {} did not end within {}s and was stopped", uuid_,
                std::chrono::duration_cast<std::chrono::seconds>(ADDRESS_LISTING_BOUND).count());
  return dhcp_address(uuid_, output.out);
}

Result<CorveldZone> corveld_zone(quarn::ZoneHost& host, std::string_view why) {
  static constexpr std::string_view ALIASES[] = {"corvel-corveld1", "corvel-corveld"};
  // The first alias that exists wins, so "corvel-corveld1" is taken even if both are present. A
  // failed lookup ends the search, since it does not show that the zone is absent.
  for (const auto alias : ALIASES) {
    const auto found =
        TRY(quarn::lookup_by_alias(host, alias).context("look up the {} zone", alias));
    if (found) return CorveldZone(host, *found);
  }
  return fail("no {} or {} zone on this machine. Run this on the headnode global zone: {}",
              ALIASES[0], ALIASES[1], why);
}

quarn::JsonMap one(std::string_view key, std::string_view text) {
  quarn::JsonMap map;
  // Stored as a string value, which is the only kind that CorveldZone::read gives back.
  map.set(key, corvel::record::Value(std::string(text)));
  return map;
}

// The two values come from separate reads, with no lock taken here. A caller that goes on to write
// on the strength of them should hold `zone.lock()` around both steps.
Result<SiloTrust> read_silo_trust(ZoneConfig& zone) {
  SiloTrust trust;
  trust.realms = TRY(zone.read(SILO_REALMS_KEY)).value_or("");
  auto issuer = TRY(zone.read(ISSUER_URL_KEY));
  // An empty issuer counts as none, so callers have one case to test instead of two.
  if (issuer && !issuer->empty()) trust.issuer = std::move(issuer);
  return trust;
}

}  // namespace corveladm
