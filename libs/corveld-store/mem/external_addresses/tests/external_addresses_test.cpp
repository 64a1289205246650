/*
 * Checks that the listing calls filter by owner, host and network kind, on floating IPs and
 * subnets written straight into the store. Nothing is allocated through the address store here.
 */
#include <gtest/gtest.h>

#include "corveld-store/contract/external_address_store.hpp"
#include "corveld-store/contract/vpc_store.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/tests/held_address.hpp"
#include "corveld-store/mem/tests/net_fixture.hpp"

namespace corvel::store::mem {
namespace {

using ExternalAddresses = NetTest;

TEST_F(ExternalAddresses, FloatingIpsAndExternalRangesAreListedByTheirOwners) {
  // Floating IPs 1 and 2 belong to project 50 and 3 to project 51; only 1 is hosted on 60. Of the
  // two subnets, 10 is external and 11 is not.
  store.seed([&](Inner& inner) {
    for (int n : {1, 2, 3}) {
      (void)inner.net->floating_ips.put(
          id(n),
          FloatingIp{.id = id(n),
                     .project_id = n == 3 ? id(51) : id(50),
                     .name = "ip" + std::to_string(n),
                     .address = held(inner, fmt::format("203.0.113.{}", n), "floating_ip", id(n)),
                     .hosted_cn = n == 1 ? std::optional(id(60)) : std::nullopt});
    }
    for (int n : {10, 11}) {
      (void)inner.net->subnets.put(
          id(n), Subnet{.id = id(n),
                        .name = "range" + std::to_string(n),
                        .kind = n == 10 ? NetworkKind::External : NetworkKind::Fabric});
    }
  });
  auto& addresses = store.external_addresses();
  EXPECT_EQ(addresses.list_floating_ips_in_project(id(50)).value().size(), 2U);
  // The cursor is exclusive: after id 1, only id 2 is left in the project.
  EXPECT_EQ(addresses.list_floating_ips_page(id(50), id(1), 10).value().items.size(), 1U);
  ASSERT_EQ(addresses.list_floating_ips_hosted_on_cn(id(60)).value().size(), 1U);
  const auto ranges = addresses.list_external_subnets_page(std::nullopt, 10).value();
  ASSERT_EQ(ranges.items.size(), 1U);
  EXPECT_EQ(ranges.items[0].id, id(10));
  // Both subnets are stored, so the single external range above is the work of the filter.
  EXPECT_EQ(store.vpcs().list_all_subnets_page(std::nullopt, 10).value().items.size(), 2U);
  EXPECT_TRUE(addresses.list_network_pools_page(std::nullopt, 10).value().items.empty());
}

}  // namespace
}  // namespace corvel::store::mem
