// Addresses, default routes and NIC tags.
#include <algorithm>

#include "corvel-base/text.hpp"
#include "host-resources/resources/ipadm.hpp"
#include "host-resources/resources/nictag.hpp"
#include "host-resources/resources/presence.hpp"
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

// Options go before the operands: tag `ext`, NIC `net0` and MTU 9000 give add -p mtu=9000 ext
// net0. Without an MTU the -p pair is left out altogether.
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
  // The actions capture by reference, which holds because presence_plan calls them, if at all,
  // before it returns.
  return presence_plan(
      std::move(set), teardown, apply, addrobj, exists,
      [&] { return host->addr_create(addrobj, cidr); }, [&] { return host->addr_delete(addrobj); });
}

Result<std::vector<ChangeSet>> DefaultRouteResource::plan(bool teardown, bool apply,
                                                          std::span<const ChangeSet>) const {
  auto set = ChangeSet::for_resource("default-route", gateway, teardown);
  // A failed lookup ends the plan here, so an unreadable routing table is not mistaken for a
  // missing route and no route is added or deleted on a guess.
  const bool exists = TRY(host->default_route_exists(gateway));
  return presence_plan(
      std::move(set), teardown, apply, gateway, exists,
      [&] { return host->default_route_add(gateway); },
      [&] { return host->default_route_delete(gateway); });
}

Result<std::vector<ChangeSet>> EtherstubResource::plan(bool teardown, bool apply,
                                                       std::span<const ChangeSet>) const {
  auto set = ChangeSet::for_resource("etherstub", name, teardown);
  // The local-only lookup keeps teardown away from a physical tag of the same name: it is not
  // found, the plan records "absent", and nictag_delete is not called.
  const bool exists = TRY(host->nictag_exists(name));
  return presence_plan(
      std::move(set), teardown, apply, name, exists, [&] { return host->nictag_add(name); },
      [&] { return host->nictag_delete(name); });
}

Result<std::vector<ChangeSet>> PhysNicTagResource::plan(bool teardown, bool apply,
                                                        std::span<const ChangeSet>) const {
  auto set = ChangeSet::for_resource("physnictag", tag, teardown);
  // Any kind of tag counts here, unlike for an etherstub. A local-only tag of this name therefore
  // also counts as present: converging leaves it as it is, and teardown deletes it.
  const bool exists = TRY(host->any_nictag_exists(tag));
  return presence_plan(
      std::move(set), teardown, apply, tag, exists,
      [&] { return host->nictag_add_phys(tag, nic, mtu); },
      [&] { return host->nictag_delete(tag); });
}

}  // namespace host_resources::resources
