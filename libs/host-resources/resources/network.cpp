// Addresses, default routes and NIC tags, and their tools on the live host.
#include <algorithm>

#include "corvel-base/text.hpp"
#include "host-resources/resources/ipadm.hpp"
#include "host-resources/resources/nictag.hpp"
#include "host-resources/resources/presence.hpp"
#include "host-resources/resources/real_host.hpp"
#include "host-resources/resources/route.hpp"

namespace host_resources::resources {

std::vector<std::string> default_gateways(std::string_view listing) {
  std::vector<std::string> gateways;
  for (const auto line : corvel::split(listing, "\n")) {
    const auto fields = corvel::split_whitespace(line);
    if (fields.size() >= 2 && fields[0] == "default") gateways.emplace_back(fields[1]);
  }
  return gateways;
}

std::vector<std::string> nictag_add_phys_args(std::string_view tag, std::string_view nic,
                                              std::optional<uint32_t> mtu) {
  std::vector<std::string> args = {"add"};
  if (mtu) {
    args.emplace_back("-p");
    args.push_back(fmt::format("mtu={}", *mtu));
  }
  args.emplace_back(tag);
  args.emplace_back(nic);
  return args;
}

Result<std::vector<ChangeSet>> AddrResource::plan(bool teardown, bool apply,
                                                  std::span<const ChangeSet>) const {
  auto set = ChangeSet::for_resource("addr", addrobj, teardown);
  const bool exists = TRY(host->addr_exists(addrobj));
  return presence_plan(
      std::move(set), teardown, apply, addrobj, exists,
      [&] { return host->addr_create(addrobj, cidr); }, [&] { return host->addr_delete(addrobj); });
}

Result<std::vector<ChangeSet>> DefaultRouteResource::plan(bool teardown, bool apply,
                                                          std::span<const ChangeSet>) const {
  auto set = ChangeSet::for_resource("default-route", gateway, teardown);
  const bool exists = TRY(host->default_route_exists(gateway));
  return presence_plan(
      std::move(set), teardown, apply, gateway, exists,
      [&] { return host->default_route_add(gateway); },
      [&] { return host->default_route_delete(gateway); });
}

Result<std::vector<ChangeSet>> EtherstubResource::plan(bool teardown, bool apply,
                                                       std::span<const ChangeSet>) const {
  auto set = ChangeSet::for_resource("etherstub", name, teardown);
  const bool exists = TRY(host->nictag_exists(name));
  return presence_plan(
      std::move(set), teardown, apply, name, exists, [&] { return host->nictag_add(name); },
      [&] { return host->nictag_delete(name); });
}

Result<std::vector<ChangeSet>> PhysNicTagResource::plan(bool teardown, bool apply,
                                                        std::span<const ChangeSet>) const {
  auto set = ChangeSet::for_resource("physnictag", tag, teardown);
  const bool exists = TRY(host->any_nictag_exists(tag));
  return presence_plan(
      std::move(set), teardown, apply, tag, exists,
      [&] { return host->nictag_add_phys(tag, nic, mtu); },
      [&] { return host->nictag_delete(tag); });
}

Result<bool> RealHost::addr_exists(std::string_view addrobj) const {
  return run.cmd_ok("ipadm", {"show-addr", std::string(addrobj)});
}

Result<> RealHost::addr_create(std::string_view addrobj, std::string_view cidr) const {
  return run.run_cmd("ipadm", {"create-addr", "-t", "-T", "static", "-a", std::string(cidr),
                               std::string(addrobj)});
}

Result<> RealHost::addr_delete(std::string_view addrobj) const {
  return run.run_cmd("ipadm", {"delete-addr", std::string(addrobj)});
}

Result<bool> RealHost::default_route_exists(std::string_view gateway) const {
  const auto listing = TRY(run.run_cmd_stdout("netstat", {"-rn", "-f", "inet"}));
  const auto gateways = default_gateways(listing);
  return std::ranges::find(gateways, gateway) != gateways.end();
}

Result<> RealHost::default_route_add(std::string_view gateway) const {
  return run.run_cmd("route", {"-n", "add", "default", std::string(gateway)});
}

Result<> RealHost::default_route_delete(std::string_view gateway) const {
  return run.run_cmd("route", {"-n", "delete", "default", std::string(gateway)});
}

Result<bool> RealHost::nictag_exists(std::string_view tag) const {
  return run.cmd_ok("zelnar", {"exists", "-l", std::string(tag)});
}

Result<bool> RealHost::any_nictag_exists(std::string_view tag) const {
  return run.cmd_ok("zelnar", {"exists", std::string(tag)});
}

Result<> RealHost::nictag_add(std::string_view tag) const {
  return run.run_cmd("zelnar", {"add", "-l", std::string(tag)});
}

Result<> RealHost::nictag_add_phys(std::string_view tag, std::string_view nic,
                                   std::optional<uint32_t> mtu) const {
  return run.run_cmd("zelnar", nictag_add_phys_args(tag, nic, mtu));
}

Result<> RealHost::nictag_delete(std::string_view tag) const {
  return run.run_cmd("zelnar", {"delete", "-f", std::string(tag)});
}

}  // namespace host_resources::resources
