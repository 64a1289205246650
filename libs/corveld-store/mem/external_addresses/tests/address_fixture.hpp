// What the tests of public addresses share: the network fixture's tenant and project, with
// external ranges and pools seeded as an operator's setup leaves them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corveld-store/contract/external_address_store.hpp"
#include "corveld-store/mem/state/control.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/tests/net_fixture.hpp"

namespace corvel::store::mem {

class AddressTest : public NetTest {
 protected:
  ExternalAddressStore& addresses() { return store.external_addresses(); }

  static Ipv4Addr v4(std::string_view text) { return Ipv4Addr::parse(text).value(); }
  static IpAddr ip(std::string_view text) { return IpAddr::parse(text).value(); }

  /// An external range of the IPv4 block, serving every purpose, its gateway at the first host.
  Subnet range(int n, std::string_view block, std::string_view gateway) {
    Subnet subnet{.id = id(n),
                  .name = fmt::format("range-{}", n),
                  .ipv4_block = cidr(block),
                  .kind = NetworkKind::External,
                  .purposes = {AddressPurpose::NatGateway, AddressPurpose::FloatingIp,
                               AddressPurpose::ExternalIp},
                  .gateway_ipv4 = v4(gateway)};
    return subnet;
  }

  /// Stores the subnet as it is, external or not.
  void seed_range(const Subnet& subnet) {
    store.seed([&](Inner& inner) { ASSERT_TRUE(inner.net->subnets.put(subnet.id, subnet)); });
  }

  void seed_pool(const Uuid& pool_id, std::vector<Uuid> members,
                 std::vector<Uuid> owner_silos = {}) {
    store.seed([&](Inner& inner) {
      ASSERT_TRUE(inner.net->network_pools.put(pool_id,
                                               NetworkPool{.id = pool_id,
                                                           .name = "pool-" + pool_id.to_string(),
                                                           .networks = std::move(members),
                                                           .owner_silos = std::move(owner_silos)}));
    });
  }

  /// Names the pool that external IPs are drawn from.
  void configure_external_ip_pool(const Uuid& pool_id) {
    store.seed([&](Inner& inner) { inner.control->settings.network_external_ip_pool = pool_id; });
  }

  std::string holder_of(std::string_view address) {
    std::string holder = "none";
    store.inspect([&](const Inner& inner) {
      const auto& holders = inner.net->public_ipv4_holders;
      if (const auto found = holders.find(v4(address)); found != holders.end())
        holder = found->second;
    });
    return holder;
  }
};

}  // namespace corvel::store::mem
