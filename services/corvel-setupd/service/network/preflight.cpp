/*
 * Runs a set of network probes and turns the outcomes into checks, each with a status and a
 * sentence for the operator. `run` takes a turn, reads the host's current addresses and the
 * resolvers once, and hands them to the checks. The address, gateway and DNS checks are started
 * together; the time, MTU and image checks follow one after another. An address or gateway outside
 * the networks the host is on now is reported as not checked instead of being pinged. A probe that
 * fails shows up in a check's status, so `run` itself returns no error value.
 */
#include "corvel-setupd/service/network/preflight.hpp"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "corvel-base/fan_out.hpp"
#include "corvel-base/text.hpp"
#include "corvel-config-core/answers/values.hpp"
#include "corvel-settings/settings.hpp"
#include "corvel-setupd/service/network/admin_nic.hpp"
#include "corvel-setupd/service/network/host_resolvers.hpp"
#include "dns-wire/dns.hpp"
#include "dns-wire/exchange.hpp"

namespace corvel::setupd::preflight {
namespace {

using api::CheckStatus;
using api::PreflightCheck;

// `remove_probe` spells this name out again for the interface and the VNIC, so a change here must
// be made there too, or the probe stays behind on the host.
constexpr std::string_view PROBE = "setupchk0";
constexpr std::string_view PROBE_ADDRESS = "setupchk0/chk";
// Seconds, kept as text because it goes to ipadm as an argument and into the message of a failed
// lease.
constexpr std::string_view DHCP_WAIT = "20";

PreflightCheck check(std::string_view id, std::string_view title, CheckStatus status,
                     std::string detail) {
  return {.id = std::string(id),
          .title = std::string(title),
          .status = status,
          .detail = std::move(detail)};
}

bool holds(const Current& network, Ipv4Addr address) {
  // Prefix 0 needs its own case: the shift below would be by 32, which is undefined for a 32-bit
  // value.
  if (network.prefix == 0) return true;
  const uint32_t mask = ~uint32_t{0} << (32 - network.prefix);
  return (network.address.bits & mask) == (address.bits & mask);
}

/// Admits one run at a time, in the order the runs arrived.
class Turns {
 public:
  // Draws the next number and sleeps until it is served. Each successful call must be matched by
  // one `give_back`, or the later callers wait forever.
  void take() {
    std::unique_lock lock(mutex_);
    const uint64_t mine = next_++;
    turn_.wait(lock, [&] { return serving_ == mine; });
  }
  void give_back() {
    {
      const std::lock_guard lock(mutex_);
      ++serving_;
    }
    // Wakes every waiter, because just one of them holds the number now served and `notify_one`
    // could wake another, which would go back to sleep.
    turn_.notify_all();
  }

 private:
  // Guards both counters; the wait releases it while a caller sleeps, so others can still draw
  // numbers.
  std::mutex mutex_;
  std::condition_variable turn_;
  // The number the next caller gets. Both counters start at 0, so the first caller draws 0 and
  // passes without waiting.
  uint64_t next_ = 0;
  uint64_t serving_ = 0;
};

std::string joined(const std::vector<Ipv4Addr>& addresses) {
  return join(addresses, " and ", [](const Ipv4Addr& a) { return a.to_string(); });
}

// Gives nothing when the text is not an IPv4 address, and the caller then adds no check. The id
// decides how the host's own address is judged: good for the machine, a clash for the console.
std::optional<PreflightCheck> address_check(const Runner& runner, std::string_view id,
                                            std::string_view title, const std::string& text,
                                            const std::vector<Current>& current) {
  const auto address = Ipv4Addr::parse(text);
  if (!address) return std::nullopt;
  const std::string shown = address->to_string();
  const bool machine = id == "machine-address";
  // Tested before the ping, which would otherwise find this very machine at the address and report
  // it as taken.
  if (std::ranges::any_of(current, [&](const Current& c) { return c.address == *address; })) {
    return machine
               ? check(id, title, CheckStatus::Pass, fmt::format("This machine has {} now.", shown))
               : check(id, title, CheckStatus::Fail,
                       fmt::format("{} is this machine's own address. Give the console another.",
                                   shown));
  }
  // Silence means something only on a network the host is already on; elsewhere a missing answer
  // could just as well be a missing route.
  if (std::ranges::any_of(current, [&](const Current& c) { return holds(c, *address); })) {
    if (ping(runner, *address))
      return check(
          id, title, CheckStatus::Fail,
          fmt::format("Something already answers at {}. Choose an address nothing else uses.",
                      shown));
    return check(id, title, CheckStatus::Pass, fmt::format("Nothing answers at {}.", shown));
  }
  return check(id, title, CheckStatus::Info,
               fmt::format("Not checked: this machine is not on {}'s network yet.", shown));
}

/// A second DHCP lease on the link, asked for through a temporary VNIC and handed back.
Result<std::optional<std::string>> second_lease(const Runner& runner, const std::string& link) {
  // A probe left by an interrupted run would make create-vnic fail on the name, so it is cleared
  // first.
  remove_probe(runner, PROBE_ADDRESS);
  TRY(runner.run_output("/usr/sbin/dladm", {"create-vnic", "-t", "-l", link, std::string(PROBE)}));
  // From here on the VNIC exists. The steps run in a lambda so that a TRY that fails leaves the
  // lambda and not the function, and the removal below still happens.
  auto leased = [&]() -> Result<std::optional<std::string>> {
    TRY(runner.run_output("/usr/sbin/ipadm", {"create-if", "-t", std::string(PROBE)}));
    // The exit code is not looked at: when DHCP runs out of time, the address list read next is
    // what shows that there is no lease.
    TRY(runner.run_code_output("/usr/sbin/ipadm",
                               {"create-addr", "-t", "-T", "dhcp", "-w", std::string(DHCP_WAIT),
                                std::string(PROBE_ADDRESS)}));
    const auto listed = runner.run_output(
        "/usr/sbin/ipadm",
        {"show-addr", "-p", "-o", "addrobj,type,addr", std::string(PROBE_ADDRESS)});
    const auto addresses = parse_addresses(listed.value_or(""));
    // An empty list is a result, not an error: the caller reports it as a refused second lease,
    // while an error means that the probe itself could not be made.
    if (addresses.empty()) return std::optional<std::string>();
    return std::optional(addresses.front().address.to_string());
  }();
  remove_probe(runner, PROBE_ADDRESS);
  return leased;
}

// Goes from the requested MAC to a link, to the NIC's name, to a trial lease. An aggregation, an
// unusable MAC or a NIC absent from the facts ends in the "not checked" answer, before anything is
// created on the host.
PreflightCheck console_lease(const Runner& runner, const RunInputs& inputs) {
  constexpr std::string_view ID = "console-lease";
  constexpr std::string_view TITLE = "The network gives the console an address";
  const auto unchecked = [&] {
    return check(ID, TITLE, CheckStatus::Info,
                 "Not checked: choose the network port this machine is reached on.");
  };
  const auto link = admin_nic::admin_link(inputs.admin_nic_mac, inputs.plan, inputs.facts);
  const auto* mac = link ? std::get_if<admin_nic::Mac>(&*link) : nullptr;
  const auto wanted = mac ? config::normalize_mac(mac->mac) : std::nullopt;
  if (!wanted) return unchecked();
  // Both sides are normalised because the facts and the link may write the same MAC differently;
  // dladm needs the NIC's name, not its MAC.
  const auto nic = std::ranges::find_if(inputs.facts.nics, [&](const config::NicFact& nic) {
    return nic.mac && config::normalize_mac(*nic.mac) == wanted;
  });
  if (nic == inputs.facts.nics.end()) return unchecked();
  const auto leased = second_lease(runner, nic->name);
  if (!leased)
    return check(ID, TITLE, CheckStatus::Warn,
                 fmt::format("Could not be checked: {}", leased.error().joined()));
  if (!*leased)
    return check(ID, TITLE, CheckStatus::Fail,
                 fmt::format("DHCP gave this machine an address, but no second one within {} "
                             "seconds. The console needs its own. Let this network port have a "
                             "second lease, or set fixed addresses.",
                             DHCP_WAIT));
  return check(ID, TITLE, CheckStatus::Pass,
               fmt::format("DHCP leased a second address ({}), which was handed back. The console "
                           "asks for one the same way.",
                           **leased));
}

// Asks the servers in order and stops at the first that gives a time, so a later one matters only
// when those before it could not be resolved or stayed silent.
PreflightCheck time_check(const config::Plan& plan, const std::vector<Ipv4Addr>& resolvers) {
  constexpr std::string_view ID = "time";
  constexpr std::string_view TITLE = "A time server answers";
  std::vector<std::string> servers = plan.ntp;
  if (servers.empty()) servers = {std::string(settings::SETUPD_NTP_HOST)};
  for (const auto& server : servers) {
    const auto address = time_server_address(server, resolvers);
    if (!address) continue;
    const auto told = server_time(*address);
    if (!told) continue;
    // Positive when this machine is ahead: a clock at 1000 against a server at 700 gives 300,
    // shown as "5 minutes ahead of". A difference of exactly 60 seconds still passes.
    const double difference = now() - *told;
    if (std::abs(difference) <= 60)
      return check(ID, TITLE, CheckStatus::Pass,
                   fmt::format("{} answered, and this machine's clock agrees with it.", server));
    return check(
        ID, TITLE, CheckStatus::Warn,
        fmt::format("{} answered. This machine's clock is {} {} it. The install sets the "
                    "clock from {} before it starts.",
                    server, roughly(difference), difference > 0 ? "ahead of" : "behind", server));
  }
  return check(
      ID, TITLE, CheckStatus::Warn,
      fmt::format("{} did not answer, so this machine's clock is not checked. If it is far "
                  "off, the install cannot download the control plane, and sign-in fails "
                  "when clocks disagree.",
                  join(servers, " and ")));
}

// Asks dladm for the possible MTUs of every port whose network declares one, then reports the
// worst finding. Gives no check when the tags cannot be worked out or when no tag has an MTU.
std::optional<PreflightCheck> port_mtu_check(const Runner& runner, const RunInputs& inputs) {
  constexpr std::string_view ID = "port-mtu";
  constexpr std::string_view TITLE = "The ports carry the networks' frames";
  const auto tags = admin_nic::tagged_links(inputs.plan, inputs.facts);
  if (!tags) return std::nullopt;
  admin_nic::MtuCheck problems;
  bool declared = false;
  for (const auto& tag : *tags) {
    if (!tag.mtu) continue;
    declared = true;
    for (const auto& port : tag.ports) {
      const auto probe = runner.run_code_output(
          "/usr/sbin/dladm", {"show-linkprop", "-c", "-o", "possible", "-p", "mtu", port});
      // A dladm that fails counts as a port that says nothing about its frames, not as one whose
      // frames are too small.
      const auto largest =
          probe && probe->code == 0 ? admin_nic::max_mtu(probe->out) : std::nullopt;
      problems.note(port, tag.tag, *tag.mtu, largest);
    }
  }
  // Ports that are too small come first, because they fail the check; with both kinds present, the
  // unreported ones are left out of the message.
  if (!problems.too_small.empty())
    return check(ID, TITLE, CheckStatus::Fail,
                 fmt::format("{}. The host would restart with no network. Lower the MTU, or use a "
                             "port that takes larger frames.",
                             join(problems.too_small, "; ")));
  if (!problems.unreported.empty())
    return check(ID, TITLE, CheckStatus::Warn,
                 fmt::format("{}. The install stops before it touches the disks unless the port "
                             "can be read then.",
                             join(problems.unreported, "; ")));
  if (declared)
    return check(ID, TITLE, CheckStatus::Pass,
                 "Each port takes the largest MTU its networks declare.");
  return std::nullopt;
}

// Contacts nothing; the status follows from the flag alone.
PreflightCheck images_check(bool from_media) {
  if (from_media)
    return check("images", "The control plane is on the install media", CheckStatus::Pass,
                 "Nothing is downloaded during the install.");
  return check("images", "The control plane is downloaded", CheckStatus::Info,
               "The install media carries no control plane images, so the install downloads them. "
               "The machine needs to reach the Internet.");
}

}  // namespace

// With fixed addresses it checks those two; without them it tries a lease if the console will need
// one. In the remaining case, or when neither address parses, the list is empty.
std::vector<PreflightCheck> address_checks(const Runner& runner, const RunInputs& inputs,
                                           const std::vector<Current>& current) {
  std::vector<PreflightCheck> checks;
  if (const auto& lan = inputs.plan.lan) {
    if (auto machine = address_check(runner, "machine-address", "The machine's address is free",
                                     lan->host, current))
      checks.push_back(std::move(*machine));
    if (auto console = address_check(runner, "console-address", "The console's address is free",
                                     lan->console, current))
      checks.push_back(std::move(*console));
  } else if (console_takes_a_lease(inputs.plan)) {
    checks.push_back(console_lease(runner, inputs));
  }
  return checks;
}

// With fixed addresses the gateway is the plan's; otherwise it is the one the host's default route
// uses now. A plan's gateway that does not parse ends up as "No gateway".
PreflightCheck gateway_check(const Runner& runner, const config::Plan& plan,
                             const std::vector<Current>& current) {
  std::optional<Ipv4Addr> gateway;
  if (plan.lan) {
    if (plan.lan->gateway) {
      if (auto parsed = Ipv4Addr::parse(*plan.lan->gateway)) gateway = *parsed;
    }
  } else if (const auto route = runner.run_output("/usr/sbin/route", {"-n", "get", "default"})) {
    gateway = parse_default_gateway(*route);
  }
  constexpr std::string_view TITLE = "The gateway answers";
  if (!gateway)
    return check("gateway", "No gateway", CheckStatus::Info,
                 "Without a gateway the machine and its console are reached only from their own "
                 "network, and the machine reaches nothing beyond it.");
  const std::string shown = gateway->to_string();
  if (std::ranges::none_of(current, [&](const Current& c) { return holds(c, *gateway); }))
    return check("gateway", TITLE, CheckStatus::Info,
                 fmt::format("Not checked: this machine is not on {}'s network yet.", shown));
  if (ping(runner, *gateway))
    return check("gateway", TITLE, CheckStatus::Pass, fmt::format("{} answers.", shown));
  // A warning and not a failure, since silence alone does not prove that the address is wrong.
  return check("gateway", TITLE, CheckStatus::Warn,
               fmt::format("{} did not answer a ping. Some gateways never do. If the address is "
                           "wrong, the machine reaches nothing beyond its own network.",
                           shown));
}

PreflightCheck dns_check(const std::vector<Ipv4Addr>& resolvers, bool from_media) {
  constexpr std::string_view TITLE = "The DNS servers answer";
  if (resolvers.empty())
    return check("dns", TITLE, CheckStatus::Warn,
                 "No DNS server of the answers is an IPv4 address, so none was asked.");
  const std::vector<Duration> waits = {seconds(1), seconds(2), seconds(4)};
  const auto answered = fan_out(resolvers, resolvers.size(), [&](const Ipv4Addr& resolver) {
    // Whether a reply came is all that counts; what it says is not examined.
    return Result<bool>(
        dns_wire::dns_lookup({resolver, dns_wire::DNS_PORT}, "", dns_wire::TYPE_NS, waits)
            .has_value());
  });
  std::vector<Ipv4Addr> silent;
  for (size_t i = 0; i < resolvers.size(); ++i) {
    // A lookup that could not be run counts as silent too. Results are matched to resolvers by
    // index, so the order must stay the same.
    if (!answered[i] || !*answered[i]) silent.push_back(resolvers[i]);
  }
  if (silent.empty())
    return check("dns", TITLE, CheckStatus::Pass, fmt::format("{} answered.", joined(resolvers)));
  // The wording relies on at most two resolvers, which `run` ensures by taking them from
  // `answers_resolvers`: fewer silent than asked then means one of each.
  if (silent.size() < resolvers.size())
    return check("dns", TITLE, CheckStatus::Warn,
                 fmt::format("{} did not answer; the other did.", joined(silent)));
  // The same silence is milder with the images on the media, as nothing then has to be downloaded
  // by name.
  if (from_media)
    return check("dns", TITLE, CheckStatus::Warn,
                 fmt::format("{} did not answer. The install does not need them, but the machine "
                             "will not resolve names afterwards.",
                             joined(resolvers)));
  return check(
      "dns", TITLE, CheckStatus::Fail,
      fmt::format("{} did not answer, and the install downloads the control plane by name.",
                  joined(resolvers)));
}

std::vector<PreflightCheck> run(const Runner& runner, const RunInputs& inputs) {
  // One run at a time: the DHCP probe is one interface, and the waits are the network's.
  static Turns turns;
  turns.take();
  // Used as a scope guard: the deleter does not free the static object but gives the turn back on
  // every way out, exceptions included.
  const auto give_back =
      std::unique_ptr<Turns, void (*)(Turns*)>(&turns, [](Turns* taken) { taken->give_back(); });
  // Read after the turn is taken and before this run's own probe exists, so no probe of a run in
  // this process is taken for an address of the host.
  const auto current = current_addresses(runner);
  std::vector<Ipv4Addr> resolvers;
  // Resolvers that are not IPv4 addresses are dropped here; if none is left, `dns_check` warns
  // without asking anyone.
  for (const auto& resolver : storage::answers_resolvers(inputs.answers)) {
    if (auto address = Ipv4Addr::parse(resolver)) resolvers.push_back(*address);
  }
  std::vector<PreflightCheck> checks;
  // Each task writes a variable of its own, so they need no lock. An optional that was never set
  // is skipped below, and the order of the results does not depend on which task ends first.
  std::optional<PreflightCheck> gateway, dns;
  (void)concurrently({[&] { checks = address_checks(runner, inputs, current); },
                      [&] { gateway = gateway_check(runner, inputs.plan, current); },
                      [&] { dns = dns_check(resolvers, inputs.from_media); }});
  if (gateway) checks.push_back(std::move(*gateway));
  if (dns) checks.push_back(std::move(*dns));
  checks.push_back(time_check(inputs.plan, resolvers));
  if (auto mtu = port_mtu_check(runner, inputs)) checks.push_back(std::move(*mtu));
  checks.push_back(images_check(inputs.from_media));
  return checks;
}

}  // namespace corvel::setupd::preflight
