#include "corveld-store/mem/routines/derived_maps.hpp"

#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "corveld-store/mem/core/table.hpp"
#include "corveld-store/mem/routines/external_allocation.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/services.hpp"

namespace corvel::store::mem {
namespace {

/// Every entry names a record enrolled to its server, and every server that an enrolled record
/// names has an entry: a node's setup enrols each MAC it reports, so the entry names one of them.
Result<> check_boot_servers(const ComputeArea& compute) {
  for (const auto& [server, mac] : compute.cn_boot_by_server) {
    const BootRecord* record = compute.cn_boots.find(mac);
    if (!record || record->state != BootState::Enrolled || record->server_uuid != server) {
      return table_stale("cn_boots", "cn_boot_by_server", "names a record not enrolled to it");
    }
  }
  for (const auto& [mac, record] : compute.cn_boots) {
    if (record.state == BootState::Enrolled && record.server_uuid &&
        !compute.cn_boot_by_server.contains(*record.server_uuid)) {
      return table_stale("cn_boots", "cn_boot_by_server", "lacks a server of an enrolled record");
    }
  }
  return {};
}

/// Every entry names a migration of its instance still in flight: only a migration in flight
/// takes one, a write that ends it or moves it gives it up, and no migration is removed. A
/// migration in flight may lack its entry, as a put never takes one.
Result<> check_active_migrations(const ComputeArea& compute) {
  for (const auto& [instance, id] : compute.active_migration_by_instance) {
    const MigrationRecord* record = compute.migrations.find(id);
    if (record && record->instance_id != instance) {
      return table_stale("migrations", "active_migration_by_instance",
                         "names a migration of another instance");
    }
    if (!record || is_terminal(record->state)) {
      return table_stale("migrations", "active_migration_by_instance",
                         "names no migration in flight");
    }
  }
  return {};
}

/// The holder text under which `holders` of the address's family hold `address`, if they do.
const std::string* holder_of(const NetArea& net, const IpAddr& address) {
  const auto in = [](const auto& holders, const auto& key) -> const std::string* {
    const auto found = holders.find(key);
    return found == holders.end() ? nullptr : &found->second;
  };
  if (const auto v4 = address.v4()) return in(net.public_ipv4_holders, *v4);
  return in(net.public_ipv6_holders, *address.v6());
}

/// The address of the record that a holder text names, when the record is stored.
std::optional<IpAddr> address_of_holder(const Inner& inner, std::string_view holder) {
  const size_t colon = holder.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view kind = holder.substr(0, colon);
  const std::optional<Uuid> id = Uuid::parse_hyphenated(holder.substr(colon + 1));
  if (!id) return std::nullopt;
  if (kind == "floating_ip") {
    if (const FloatingIp* ip = inner.net->floating_ips.find(*id)) return ip->address;
  } else if (kind == "nat_gateway") {
    if (const NatGatewayRecord* gateway = inner.net->nat_gateways.find(*id))
      return gateway->public_address;
  } else if (kind == "external_ip") {
    if (const ExternalIp* ip = inner.services->external_ips.find(*id)) return ip->address;
  }
  return std::nullopt;
}

Result<> check_public_holders(const Inner& inner) {
  const NetArea& net = *inner.net;
  bool held = true;
  const auto holds = [&](std::string_view kind, const Uuid& id, const IpAddr& address) {
    const std::string* holder = holder_of(net, address);
    if (!holder || *holder != public_ip_holder(kind, id)) held = false;
  };
  for (const auto& [id, ip] : net.floating_ips) holds("floating_ip", id, ip.address);
  for (const auto& [id, gateway] : net.nat_gateways)
    holds("nat_gateway", id, gateway.public_address);
  for (const auto& [id, ip] : inner.services->external_ips) holds("external_ip", id, ip.address);
  if (!held) return table_stale("public addresses", "holders", "lacks a record's address");

  const auto check = [&](const auto& holders) -> Result<> {
    for (const auto& [address, holder] : holders) {
      const std::optional<IpAddr> own = address_of_holder(inner, holder);
      if (own && *own != IpAddr(address)) {
        return table_stale("public addresses", "holders", "holds an address for another record");
      }
    }
    return {};
  };
  TRY(check(net.public_ipv4_holders));
  return check(net.public_ipv6_holders);
}

Result<> check_vpc_rule_lists(const NetArea& net) {
  size_t listed = 0;
  for (const auto& [vpc, ids] : net.firewall_rules_by_vpc) {
    const std::set<Uuid> distinct(ids.begin(), ids.end());
    bool own = !ids.empty() && distinct.size() == ids.size();
    for (const Uuid& id : ids) {
      const FirewallRule* rule = net.firewall_rules.find(id);
      own = own && rule && rule->vpc_id == vpc;
    }
    if (!own)
      return table_stale("firewall_rules", "firewall_rules_by_vpc",
                         "lists a rule twice or of another vpc");
    listed += ids.size();
  }
  if (listed != net.firewall_rules.size()) {
    return table_stale("firewall_rules", "firewall_rules_by_vpc", "lacks a rule");
  }
  return {};
}

Result<> check_nas_storage_ips(const ServicesArea& services) {
  std::set<std::pair<Uuid, Uuid>> holders;
  for (const auto& [key, holder] : services.nas_storage_ips) {
    if (!holders.emplace(key.first, holder).second) {
      return table_stale("nas gateways", "nas_storage_ips",
                         "gives a holder two addresses of a scope");
    }
  }
  return {};
}

}  // namespace

Result<> check_derived_maps(const Inner& inner) {
  TRY(check_boot_servers(*inner.compute));
  TRY(check_active_migrations(*inner.compute));
  TRY(check_public_holders(inner));
  TRY(check_vpc_rule_lists(*inner.net));
  return check_nas_storage_ips(*inner.services);
}

}  // namespace corvel::store::mem
