/*
 * Exercises the DHCP calls of `NicStore` through the store's public interface: leases,
 * reservations and pools. The fixture supplies the store, a clock the tests move forward, and
 * helpers that make VPCs and subnets. Lease tests use bare ids for their VPCs, while reservation
 * and pool tests make real ones, because those calls look the VPC up. Refusals are compared by
 * their exact text, and several are also checked to leave the store unchanged.
 */
#include <gtest/gtest.h>

#include "corveld-store/contract/nic_store.hpp"
#include "corveld-store/mem/tests/net_fixture.hpp"

namespace corvel::store::mem {
namespace {

class Dhcp : public NetTest {
 protected:
  NicStore& nics() { return store.nics(); }

  // The instance and NIC ids are the same for each lease, since these tests tell leases apart by
  // VPC, MAC, address and time. `created` is in Unix seconds.
  DhcpLease lease(const Uuid& vpc_id, std::string mac, uint32_t ip, int created) {
    return DhcpLease{.vpc_id = vpc_id,
                     .mac = std::move(mac),
                     .ipv4 = Ipv4Addr{ip},
                     .instance_id = id(50),
                     .nic_id = id(51),
                     .created_at = Time::from_unix(created)};
  }
};

TEST_F(Dhcp, AMacLeasedInTwoVpcsIsFoundUntilItsLastLeaseGoes) {
  const Uuid a = id(1), b = id(2);
  // Recorded in capitals with colons, and the next lease without separators, yet both count as the
  // same MAC. This one is created at 10 and the next at 5, so the lookup below shows that the
  // order of recording decides, not the creation time.
  nics().record_dhcp_lease(lease(a, "02:08:20:AB:CD:EF", 0x0a000005, 10)).value();
  nics().record_dhcp_lease(lease(b, "020820abcdef", 0x0a000006, 5)).value();
  EXPECT_EQ(nics().find_dhcp_lease_by_mac("02.08.20.ab.cd.ef").value().vpc_id, b);  // the later

  // Deleting the later lease leaves the MAC's other lease found.
  nics().delete_dhcp_lease(b, "02-08-20-ab-cd-ef").value();
  const DhcpLease left = nics().find_dhcp_lease_by_mac("02:08:20:ab:cd:ef").value();
  EXPECT_EQ(left.vpc_id, a);
  // The lease was recorded in capitals and is read back in the canonical lower case.
  EXPECT_EQ(left.mac, "02:08:20:ab:cd:ef");
  nics().delete_dhcp_lease(a, "02:08:20:ab:cd:ef").value();
  EXPECT_EQ(store_text(nics().find_dhcp_lease_by_mac("02:08:20:ab:cd:ef")), "not found");

  // Recording again replaces the lease of that VPC and MAC whole; listings are oldest first.
  nics().record_dhcp_lease(lease(a, "02:00:00:00:00:02", 1, 30)).value();
  // This lease is replaced by the next line, which has the same VPC and MAC. Its time moves from
  // 20 to 40, so it now sorts after the lease made at 30.
  nics().record_dhcp_lease(lease(a, "02:00:00:00:00:01", 2, 20)).value();
  nics().record_dhcp_lease(lease(a, "02:00:00:00:00:01", 3, 40)).value();
  const auto listed = nics().list_dhcp_leases(a).value();
  ASSERT_EQ(listed.size(), 2U);
  EXPECT_EQ(listed[0].mac, "02:00:00:00:00:02");
  // Address 3 comes from the second recording; address 2 went with the first.
  EXPECT_EQ(listed[1].ipv4, Ipv4Addr{3});
  EXPECT_TRUE(nics().list_dhcp_leases(b).value().empty());

  // The first has ten digits, the second fourteen, and the third has twelve characters of which
  // one is not a hex digit. The message quotes the MAC as it was given.
  for (const char* bad : {"02:08:20:ab:cd", "02:08:20:ab:cd:ef:00", "g2:08:20:ab:cd:ef"}) {
    EXPECT_UNCHANGED(store,
                     EXPECT_EQ(store_text(nics().record_dhcp_lease(lease(a, bad, 1, 1))),
                               fmt::format("conflict: mac \"{}\" is not 12 hex digits", bad)));
  }
}

TEST_F(Dhcp, ALeaseIsReadByItsVpcAndMacAndAllLeasesByVpcThenAge) {
  const Uuid a = id(1), b = id(2);
  // Recorded in an order that differs from the expected listing, so the listing cannot pass by
  // keeping the order of arrival.
  const DhcpLease late = nics().record_dhcp_lease(lease(b, "02:00:00:00:00:01", 1, 30)).value();
  const DhcpLease early = nics().record_dhcp_lease(lease(b, "02:00:00:00:00:02", 2, 10)).value();
  const DhcpLease other = nics().record_dhcp_lease(lease(a, "02:00:00:00:00:01", 3, 50)).value();

  EXPECT_EQ(nics().get_dhcp_lease(b, "02-00-00-00-00-01").value(), late);
  EXPECT_EQ(nics().get_dhcp_lease(a, "020000000001").value(), other);
  // This MAC is leased in VPC b but not in a, so the lookup must respect the VPC as well as the
  // MAC.
  EXPECT_EQ(store_text(nics().get_dhcp_lease(a, "02:00:00:00:00:02")), "not found");
  EXPECT_EQ(store_text(nics().get_dhcp_lease(id(3), "02:00:00:00:00:01")), "not found");
  EXPECT_EQ(store_text(nics().get_dhcp_lease(a, "02:00:00:00:00")),
            "conflict: mac \"02:00:00:00:00\" is not 12 hex digits");

  // The lease of VPC a comes first although it is the youngest, at 50, because the VPC is compared
  // before the time. Within b, 10 comes before 30.
  EXPECT_EQ(nics().list_all_dhcp_leases().value(), (std::vector<DhcpLease>{other, early, late}));
  nics().delete_dhcp_lease(a, "02:00:00:00:00:01").value();
  EXPECT_EQ(nics().list_all_dhcp_leases().value(), (std::vector<DhcpLease>{early, late}));
}

TEST_F(Dhcp, AReservationPinsAnAddressOfTheVpcThatNoPlatformZoneHolds) {
  const Vpc web = vpc("web", "10.0.0.0/16");
  const Subnet app = subnet(web, "app", "10.0.1.0/24");
  const auto reserve = [&](std::string mac, std::string_view address) {
    return nics().create_dhcp_reservation(
        web.id, {.mac = std::move(mac), .ipv4 = *IpAddr::parse(address).value().v4()});
  };
  const DhcpReservation first = reserve("02:00:00:00:00:01", "10.0.3.4").value();
  clock.sleep(std::chrono::seconds(5));
  // The same MAC with the same address is accepted again, and the new creation time shows that the
  // reservation was replaced.
  EXPECT_GT(reserve("02:00:00:00:00:01", "10.0.3.4").value().created_at, first.created_at);
  EXPECT_TRUE(reserve("02:00:00:00:00:02", "10.0.3.4"));  // two MACs may share an address

  const std::string platform = IpAddr(*app.platform_reserved_ipv4).to_string();
  // Each row breaks one rule: an address outside the VPC's block, an address held for the
  // platform, and a new address for a MAC that already has one.
  const struct {
    std::string mac, address, text;
  } refused[] = {
      {"02:00:00:00:00:03", "10.1.0.1",
       "conflict: reservation ipv4 10.1.0.1 is outside vpc ipv4 block"},
      {"02:00:00:00:00:03", platform,
       "conflict: reservation ipv4 " + platform + " is reserved for a platform zone in this vpc"},
      {"02:00:00:00:00:01", "10.0.3.5",
       "conflict: mac 02:00:00:00:00:01 already reserved with a different ipv4 (10.0.3.4); delete "
       "first"},
  };
  for (const auto& c : refused)
    EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(reserve(c.mac, c.address)), c.text));
  // The VPC is looked up before the address is checked, so the missing address plays no part in
  // the answer.
  EXPECT_EQ(store_text(nics().create_dhcp_reservation(id(99), {.mac = "02:00:00:00:00:01"})),
            "not found");

  const auto listed = nics().list_dhcp_reservations(web.id).value();
  ASSERT_EQ(listed.size(), 2U);
  EXPECT_EQ(listed[0].mac, "02:00:00:00:00:01");
  nics().delete_dhcp_reservation(web.id, "02:00:00:00:00:01").value();
  // The same MAC and address were refused above; with the old reservation deleted they are
  // accepted.
  EXPECT_TRUE(reserve("02:00:00:00:00:01", "10.0.3.5"));
  // The MAC is checked before the lookup, so a malformed one gives a conflict even though nothing
  // is reserved under it.
  EXPECT_EQ(store_text(nics().get_dhcp_reservation(web.id, "bad")),
            "conflict: mac \"bad\" is not 12 hex digits");
}

TEST_F(Dhcp, APoolKeepsWhenItWasFirstSet) {
  const Vpc web = vpc("web");
  const Time first = nics().set_dhcp_pool(web.id, {.lease_seconds_default = 60}).value().created_at;
  // Moves the clock on so that the two settings have different times to compare.
  clock.sleep(std::chrono::seconds(5));
  const DhcpPool again = nics().set_dhcp_pool(web.id, {.lease_seconds_default = 90}).value();
  EXPECT_EQ(again.created_at, first);
  EXPECT_GT(again.updated_at, first);
  nics().clear_dhcp_pool(web.id).value();
  // The first clear removed the pool, so the second has nothing to erase.
  EXPECT_EQ(store_text(nics().clear_dhcp_pool(web.id)), "not found");
  EXPECT_FALSE(nics().get_dhcp_pool(web.id).value());
  EXPECT_EQ(store_text(nics().set_dhcp_pool(id(99), {})), "not found");
}

}  // namespace
}  // namespace corvel::store::mem
