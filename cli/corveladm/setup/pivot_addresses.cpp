#include "corveladm/setup/pivot_addresses.hpp"

#include <algorithm>

#include "corvel-base/unicode.hpp"

namespace corveladm::setup {
namespace {

bool taken(const std::vector<Ipv4Addr>& used, Ipv4Addr address) {
  return std::ranges::find(used, address) != used.end();
}

/// Text that is not one IPv4 address gives nothing away, so it is passed over.
void add_if_address(std::vector<Ipv4Addr>& used, const std::optional<std::string>& text) {
  if (!text) return;
  if (auto address = Ipv4Addr::parse(*text)) used.push_back(*address);
}

}  // namespace

Result<Ipv4Addr> next_free_control_ip(const std::vector<Ipv4Addr>& used,
                                      const std::optional<std::pair<Ipv4Addr, Ipv4Addr>>& range) {
  if (range) {
    const auto [start, end] = *range;
    for (uint64_t bits = start.bits; bits <= end.bits; ++bits) {
      const Ipv4Addr candidate{static_cast<uint32_t>(bits)};
      if (!taken(used, candidate)) return candidate;
    }
    return fail("admin infra_range {}-{} exhausted; no free IP for the replacement",
                start.to_string(), end.to_string());
  }
  if (used.empty()) return fail("no control IP to derive the replacement subnet from");
  const uint32_t subnet = used.front().bits & 0xffffff00;
  for (uint32_t host = 2; host <= 254; ++host) {
    const Ipv4Addr candidate{subnet | host};
    if (!taken(used, candidate)) return candidate;
  }
  return fail("control /24 exhausted; no free IP for the replacement");
}

Result<PivotAddresses> plan_pivot_addresses(const Plan& plan, const DnsGenesis* dns) {
  // The founder's FoundationDB address comes first: without a range its /24 is the one searched.
  std::vector<Ipv4Addr> used{
      TRY(Ipv4Addr::parse(plan.fdb_ip)
              .context("fdb ip {} is not a single address", corvel::quote(plan.fdb_ip)))};
  add_if_address(used, plan.corveld_ip);
  for (const auto& ip : plan.dorvad_ips) add_if_address(used, ip);
  add_if_address(used, plan.clickhouse_ip);
  if (plan.host_private) add_if_address(used, plan.host_private->gz_address);
  add_if_address(used, plan.corveld_admin_ip);
  add_if_address(used, plan.booter_ip);
  if (dns)
    used.push_back(TRY(Ipv4Addr::parse(dns->admin_address)
                           .context("dnsedge0 admin ip {}", corvel::quote(dns->admin_address))));

  const auto fdb = TRY(next_free_control_ip(used, plan.infra_range));
  used.push_back(fdb);
  return PivotAddresses{fdb, TRY(next_free_control_ip(used, plan.infra_range))};
}

std::vector<std::string> dnsedge_first_resolvers(std::string_view first,
                                                 const std::optional<std::string>& second) {
  std::vector<std::string> resolvers{std::string(first)};
  if (second) resolvers.push_back(*second);
  return resolvers;
}

}  // namespace corveladm::setup
