/*
 * Chooses addresses for a requested number of nodes without changing anything on the host. The
 * control network is taken from a founder zone's NIC if one shows it, and otherwise derived from
 * the plan. Addresses in use are then collected into one set, and each node index either keeps the
 * address of its existing zone or takes the lowest free one. Each choice joins that set before the
 * next is made. The plan is written after the last step that can fail.
 */
#include "corveladm/setup/placement.hpp"

#include <algorithm>
#include <bit>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"

namespace corveladm::setup {
namespace {

// A missing value, a value that is not a string and text that is not IPv4 all give the same empty
// result, so callers treat such a NIC as one without an address.
std::optional<Ipv4Addr> ipv4_of(const record::Value* value) {
  if (!value) return std::nullopt;
  const auto text = value->as_string();
  if (!text) return std::nullopt;
  return Ipv4Addr::parse(*text).ok();
}

/// The network of the first of the founder zones whose control NIC says it.
Result<std::optional<ControlNetwork>> network_of_zones(const SetupHost& host) {
  // A zone that is absent, has no matching NIC or shows no usable address passes the turn to the
  // next alias. A failed lookup or a mask with a gap in it ends the search with an error instead.
  for (const auto alias : {"corvel-fdb0", "corvel-corveld"}) {
    const auto zone = TRY(host.zone_lookup(alias));
    if (!zone) continue;
    const auto nic = TRY(zone_corvel0_nic(host, *zone));
    if (!nic) continue;
    const auto ip = ipv4_of(nic->find("ip"));
    const auto mask = ipv4_of(nic->find("netmask"));
    if (!ip || !mask) continue;
    return ControlNetwork{.seed = *ip, .prefix = TRY(prefix_of(*mask))};
  }
  return std::optional<ControlNetwork>();
}

Result<ControlNetwork> network_of_plan(const Plan& plan) {
  const auto seed_text = trim(split(plan.fdb_ip, ",").front());
  const auto seed = Ipv4Addr::parse(seed_text);
  if (!seed) return fail("cannot derive control network: fdb ip `{}` is not IPv4", seed_text);
  const auto mask = Ipv4Addr::parse(plan.control_netmask);
  if (!mask) return fail("control_netmask `{}` is not an IPv4 mask", plan.control_netmask);
  const auto prefix = TRY(
      prefix_of(*mask).context("invalid control network {}/{}", seed_text, plan.control_netmask));
  return ControlNetwork{.seed = *seed, .prefix = prefix};
}

/// Standard output of a listing tool, which must succeed.
Result<std::string> listing(const SetupHost& host, const std::vector<std::string>& argv,
                            std::string_view label) {
  const auto run = TRY(host.run(argv).context(label));
  // A command that ran but exited non-zero gets past the TRY above. Without this test its empty
  // output would read as "no address is in use".
  if (!run.status.success()) return fail("{} exited {}", label, run.status.to_string());
  return from_utf8_lossy(run.out);
}

Result<std::set<Ipv4Addr>> used_addresses(const Plan& plan, const SetupHost& host,
                                          const ControlNetwork& network) {
  std::set<Ipv4Addr> used;
  const auto zones =
      TRY(listing(host, {"quarn", "list", "-H", "-o", "nics.0.ip,nics.1.ip"}, "quarn list"));
  for (const auto token : split_whitespace(zones)) add_ip(used, network, token);

  const auto addresses =
      TRY(listing(host, {"ipadm", "show-addr", "-p", "-o", "addr"}, "ipadm show-addr"));
  for (const auto line : lines(addresses)) add_ip(used, network, trim(line));

  // The plan's own addresses may belong to zones that do not exist yet, which neither listing can
  // show.
  add_ip(used, network, plan.fdb_ip);
  add_ip(used, network, plan.corveld_ip);
  if (plan.clickhouse_ip) add_ip(used, network, *plan.clickhouse_ip);
  if (plan.host_private) add_ip(used, network, plan.host_private->gz_address);
  if (plan.control_gateway) add_ip(used, network, *plan.control_gateway);
  return used;
}

std::optional<Ipv4Addr> lowest_free(const ControlNetwork& network, const std::set<Ipv4Addr>& used) {
  const uint64_t last = network.broadcast().bits;
  for (uint64_t bits = uint64_t(network.network().bits) + 1; bits < last; ++bits) {
    const Ipv4Addr candidate{uint32_t(bits)};
    if (!used.contains(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

uint32_t ControlNetwork::mask() const {
  // Shifting a 32-bit value by 32 is undefined, so prefix 0 is handled apart. Prefix 24 shifts by
  // 8 and gives 255.255.255.0.
  return prefix == 0 ? 0 : ~uint32_t(0) << (32 - prefix);
}

std::string ControlNetwork::to_string() const {
  return fmt::format("{}/{}", seed.to_string(), prefix);
}

Result<uint8_t> prefix_of(Ipv4Addr mask) {
  const auto ones = std::countl_one(mask.bits);
  if (ones < 32 && (mask.bits << ones) != 0) return fail("invalid prefix");
  return uint8_t(ones);
}

// With no request, 3 or more nodes get 3 and fewer get 1. A request is capped at the node count,
// so 5 on 3 nodes gives 3, while 2 on 2 nodes is refused and 0 is raised to 1.
Result<uint64_t> replication_for(std::optional<uint64_t> requested, uint64_t nodes) {
  if (!requested) return nodes >= 3 ? 3 : 1;
  if (nodes < 3 && *requested >= 2) {
    return fail(
        "--replication {} needs at least 3 dorvad nodes (got {}); a {}-node RF>=2 cluster "
        "requires every node up for each write",
        *requested, nodes, nodes);
  }
  if (*requested == 0) return 1;
  return std::min(*requested, std::max<uint64_t>(nodes, 1));
}

void add_ip(std::set<Ipv4Addr>& used, const ControlNetwork& network, std::string_view text) {
  for (const auto piece : split(text, ",")) {
    auto address = trim(piece);
    address = address.substr(0, address.find('/'));
    // Text that is not IPv4 is passed over silently, so raw columns of tool output can be handed
    // in as they are.
    if (const auto ip = Ipv4Addr::parse(address); ip && network.contains(*ip)) used.insert(*ip);
  }
}

// A zone without such a NIC gives an empty result, not an error; a failed command or unreadable
// JSON is an error.
Result<std::optional<record::Value>> zone_corvel0_nic(const SetupHost& host, const Uuid& zone) {
  const auto run = TRY(host.run({"quarn", "get", zone.to_string()}).context("quarn get"));
  if (!run.status.success()) {
    return fail("quarn get {} exited {}", zone, run.status.to_string());
  }
  const auto vm = TRY(record::from_json(run.out).context("parse quarn get output"));
  for (const auto& nic : vm["nics"].elements()) {
    if (nic["nic_tag"].as_string() == "corvel0") return std::optional<record::Value>(nic);
  }
  return std::optional<record::Value>();
}

Result<> finalize_dorvad_placement(Plan& plan, std::optional<uint64_t> nodes,
                                   std::optional<uint64_t> replication, bool with_dorvad,
                                   const SetupHost& host) {
  if (!with_dorvad) {
    if (nodes) return fail("--dorvad-nodes requires --with-dorvad");
    if (!plan.dorvad_ips.empty()) return fail("--dorvad-ip requires --with-dorvad");
    return {};
  }
  // With explicit addresses there is nothing to allocate, and resolve_plan has already set the
  // factor.
  if (!nodes) return {};
  if (*nodes == 0) return fail("--dorvad-nodes must be >= 1");

  auto network = TRY(network_of_zones(host));
  if (!network) network = TRY(network_of_plan(plan));
  auto used = TRY(used_addresses(plan, host, *network));

  std::vector<std::string> chosen;
  for (uint64_t i = 0; i < *nodes; ++i) {
    std::optional<Ipv4Addr> address;
    // Node i is tied to the alias ending in i, which is what keeps a re-run stable. If the zone
    // exists but its NIC shows no IPv4 address, it is given a free one like a new zone.
    if (const auto zone = TRY(host.zone_lookup(fmt::format("corvel-dorvad{}", i)))) {
      if (const auto nic = TRY(zone_corvel0_nic(host, *zone))) address = ipv4_of(nic->find("ip"));
    }
    if (!address) address = lowest_free(*network, used);
    if (!address) {
      return fail("control network {} exhausted: needed {} free IP(s), found {}",
                  network->to_string(), 1, 0);
    }
    // lowest_free depends only on the set, so without this insert the next new node would get the
    // same address.
    used.insert(*address);
    chosen.push_back(address->to_string());
  }

  // Computed before either field is assigned, so that a refused factor leaves the plan as it was.
  const auto factor = TRY(replication_for(replication, chosen.size()));
  plan.dorvad_ips = std::move(chosen);
  plan.replication = factor;
  return {};
}

}  // namespace corveladm::setup
