/*
 * Drives the subnet calls through the store and checks what they leave in the rules, the relay
 * record, the tenant's relay total and the delete claim. States that these calls do not produce
 * themselves, such as an active relay, NICs, instances and load balancers, are seeded straight
 * into the store. Refused calls run inside EXPECT_UNCHANGED, so both the message and the absence
 * of side effects are tested. Steps within a test build on each other, so their order matters.
 */
#include <gtest/gtest.h>

#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/services.hpp"
#include "corveld-store/mem/tests/net_fixture.hpp"

namespace corvel::store::mem {
namespace {

class Subnets : public NetTest {
 protected:
  VpcStore& vpcs() { return store.vpcs(); }

  // Reads the tenant's running total rather than counting relay records. A tenant with no usage
  // record yet counts as 0.
  uint64_t relays_in_use() {
    uint64_t in_use = 0;
    store.inspect([&](const Inner& inner) {
      if (const auto* usage = inner.ledger->tenant_usage.find(tenant))
        in_use = usage->totals.ssh_relays;
    });
    return in_use;
  }
  // Returns a copy, so later changes need another call. If the subnet has no relay record, value()
  // throws and the test fails.
  SshRelay relay_of(const Subnet& s) {
    std::optional<SshRelay> relay;
    store.inspect([&](const Inner& inner) {
      const auto& relays = inner.net->ssh_relays;
      if (const Uuid* found = relays.ssh_relay_by_subnet.find(s.id)) relay = *relays.find(*found);
    });
    return relay.value();
  }
  // Changes the record alone and does not recount the slots, so the tenant's total moves only when
  // a later store call syncs it.
  void set_relay_state(const Subnet& s, SshRelayState state) {
    const Uuid relay = relay_of(s).id;
    store.seed([&](Inner& inner) {
      (void)inner.net->ssh_relays.modify(relay, [&](SshRelay& r) { r.state = state; });
    });
  }
  // Keeps the order in which the store lists the rules, which the tests compare as well.
  std::vector<std::string> rule_names(const Vpc& in) {
    std::vector<std::string> names;
    for (const auto& rule : vpcs().list_firewall_rules_in_vpc(in.id).value())
      names.push_back(rule.name);
    return names;
  }
};

// Follows the seeded rules through create, deletion by hand, restore and subnet delete, then tries
// blocks, names and tenants that must be refused.
TEST_F(Subnets, ASubnetHoldsOutAPlatformAddressAndSeedsItsRules) {
  const Vpc web = vpc("web");
  const Subnet app = subnet(web, "app", "10.0.1.0/29");
  EXPECT_EQ(IpAddr(app.platform_reserved_ipv4.value()).to_string(), "10.0.1.2");
  EXPECT_EQ(app.route_table_id, web.main_route_table_id);
  const std::string platform = "platform-access-" + app.id.to_string();
  // One platform rule, since the subnet has an IPv4 block and so a single platform address.
  EXPECT_EQ(rule_names(web), (std::vector<std::string>{"default-allow-intra-vpc", platform}));

  // With every rule deleted, the next subnet seeds the intra-VPC rule again.
  for (const auto& rule : vpcs().list_firewall_rules_in_vpc(web.id).value())
    vpcs().delete_firewall_rule(rule.id).value();
  // The two rules are the intra-VPC one and that of db. The rule of app stays gone until it is
  // restored below.
  const Subnet db = subnet(web, "db", "10.0.2.0/24");
  EXPECT_EQ(rule_names(web).size(), 2U);

  // Restoring gives a subnet's platform rule back once; again changes nothing.
  const auto restored = vpcs().restore_platform_access_rules(app.id).value();
  ASSERT_EQ(restored.size(), 1U);
  EXPECT_EQ(restored[0].name, platform);
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(vpcs().restore_platform_access_rules(app.id).value()[0].id, restored[0].id));

  // Deleting a subnet takes the rules that name its platform address.
  vpcs().delete_subnet(db.id).value();
  // The rule restored for app names another address, so it survives the delete of db.
  EXPECT_EQ(rule_names(web), (std::vector<std::string>{"default-allow-intra-vpc", platform}));

  const struct {
    std::string block;
    std::string text;
  } refusals[] = {
      {"10.0.3.0/31", "subnet {} has no free address to reserve for a platform zone"},
      {"10.0.3.0/30",
       "subnet {} is too small to spare an address for a platform zone; reserving one would "
       "leave nothing for instances"},
      {"10.0.1.0/24", "overlaps"},
      {"10.9.0.0/24", "is not contained in"},
  };
  for (const auto& c : refusals) {
    EXPECT_UNCHANGED(store, {
      const auto text = store_text(vpcs().create_subnet(
          tenant, project, web.id,
          {.name = "x", .ipv4_block = cidr(c.block), .ssh_relay_enabled = false}));
      const auto shape = c.text.substr(0, c.text.find("{}"));
      EXPECT_NE(text.find(c.text.find("{}") == std::string::npos ? c.text : shape),
                std::string::npos)
          << c.block << ": " << text;
    });
  }
  // The block is free, which leaves the name as the only ground for refusal.
  EXPECT_EQ(store_text(vpcs().create_subnet(tenant, project, web.id,
                                            {.name = "app", .ipv4_block = cidr("10.0.5.0/24")})),
            "conflict: subnet with name \"app\" already exists in vpc " + web.id.to_string());
  // The VPC exists but belongs to another tenant, and the answer does not reveal that.
  EXPECT_EQ(store_text(vpcs().create_subnet(id(1), project, web.id, {.name = "y"})), "not found");
}

// Follows one relay record through its switches and states, checking the tenant's total after each
// change.
TEST_F(Subnets, TheRelayRecordHoldsOneSlotWhileItIsWanted) {
  const Vpc web = vpc("web");
  const Subnet app = subnet(web, "app", "10.0.1.0/24", /*relay=*/true);
  // The record is reserved along with the subnet and takes its slot while still absent, before any
  // relay is running.
  EXPECT_EQ(relay_of(app).state, SshRelayState::Absent);
  EXPECT_EQ(relay_of(app).generation, 1U);
  EXPECT_EQ(relays_in_use(), 1U);

  vpcs().update_subnet(app.id, {.ssh_relay_enabled = false}).value();
  EXPECT_EQ(relays_in_use(), 0U);  // absent and no longer wanted
  vpcs().update_subnet(app.id, {.ssh_relay_enabled = true}).value();
  EXPECT_EQ(relays_in_use(), 1U);
  set_relay_state(app, SshRelayState::Active);
  vpcs().update_subnet(app.id, {.ssh_relay_enabled = false}).value();
  // The two switches before this one met an absent relay and left the generation at 1, so this is
  // the first to raise it.
  EXPECT_EQ(relay_of(app).generation, 2U);  // an active relay hears of the switch
  // Switched off but still active, the relay keeps its slot until it is torn down.
  EXPECT_EQ(relays_in_use(), 1U);

  // At its limit the tenant may not switch another relay on; nothing of the request lands.
  store.seed([&](Inner& inner) {
    (void)inner.ledger->silo_limits.modify(
        silo, [](SiloLimits& limits) { limits.standard.ssh_relays = Limit::of(1); });
  });
  // Created without a relay, so it fits although app already holds the one slot allowed.
  const Subnet db = subnet(web, "db", "10.0.2.0/24");
  EXPECT_UNCHANGED(store, {
    const auto text =
        store_text(vpcs().update_subnet(db.id, {.name = "renamed", .ssh_relay_enabled = true}));
    EXPECT_NE(text.find("ssh_relays"), std::string::npos) << text;
  });

  // A live relay blocks the delete; an absent one goes with its subnet.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(vpcs().delete_subnet(app.id)),
                                    "conflict: subnet " + app.id.to_string() +
                                        " still has an ssh relay (active); it must be torn down "
                                        "first"));
  set_relay_state(app, SshRelayState::Absent);
  vpcs().delete_subnet(app.id).value();
  EXPECT_EQ(relays_in_use(), 0U);
}

// Removes the obstacles one at a time, so each message shows which check answered.
TEST_F(Subnets, TenantNicsAndLoadBalancersBlockTheDelete) {
  const Vpc web = vpc("web");
  const Subnet app = subnet(web, "app", "10.0.1.0/24");
  const auto nic_of = [&](int n, const Uuid& instance) {
    return Nic{.id = id(n),
               .tenant_id = tenant,
               .project_id = project,
               .instance_id = instance,
               .vpc_id = web.id,
               .subnet_id = app.id,
               .mac = fmt::format("02:00:00:00:00:{:02x}", n)};
  };
  // Two NICs are attached but the message below counts one: the NIC of the NAT gateway instance is
  // the platform's and does not block.
  store.seed([&](Inner& inner) {
    (void)inner.compute->instances.put(
        id(10), Instance{.id = id(10), .provenance = InstanceProvenance::PlatformNatGateway});
    (void)inner.net->nics.put(id(1), nic_of(1, id(10)));  // a platform zone's NIC
    (void)inner.net->nics.put(id(2), nic_of(2, id(11)));  // its instance is gone
  });
  EXPECT_UNCHANGED(store,
                   EXPECT_EQ(store_text(vpcs().delete_subnet(app.id)),
                             "conflict: subnet " + app.id.to_string() +
                                 " still has 1 nic(s) attached; delete those instances first"));
  // With the second NIC gone the platform's NIC is still there, so reaching the load balancer's
  // message also shows that it does not block.
  store.seed([&](Inner& inner) {
    inner.net->nics.erase(id(2));
    (void)inner.services->load_balancers.put(id(20),
                                             LoadBalancer{.id = id(20), .subnet_id = app.id});
  });
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(vpcs().delete_subnet(app.id)),
                                    "conflict: This subnet still has a load balancer. Delete the "
                                    "load balancer first."));
}

// Takes one subnet through claim, repeated claim, rival claim, failure and a new claim by the
// other holder.
TEST_F(Subnets, OneHolderClaimsTheDelete) {
  const Vpc web = vpc("web");
  const Subnet app = subnet(web, "app", "10.0.1.0/24");
  const Time first = clock.now(), later = Time::from_unix(1'800'000'000);
  vpcs().claim_subnet_delete(app.id, id(1), first).value();
  vpcs().claim_subnet_delete(app.id, id(1), later).value();  // the same holder again
  // The repeated claim succeeded without moving the time forward.
  EXPECT_EQ(vpcs().subnet_delete_claim(app.id).value()->claimed_at, first);
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(store_text(vpcs().claim_subnet_delete(app.id, id(2), later)),
                       "conflict: subnet " + app.id.to_string() + " is already being deleted"));
  // The wrong holder's report returns success, hence value(), yet must leave the claim and the
  // subnet as they were.
  EXPECT_UNCHANGED(store, vpcs().fail_subnet_delete(app.id, id(2), "no", later).value());
  vpcs().fail_subnet_delete(app.id, id(1), "", later).value();
  const Subnet failed = vpcs().get_subnet(app.id).value();
  EXPECT_EQ(failed.deletion->state, SubnetDeletionState::Failed);
  EXPECT_EQ(failed.deletion->reason, std::optional<std::string>(""));
  // The failure released the claim, which is what lets the second holder take it next.
  EXPECT_FALSE(vpcs().subnet_delete_claim(app.id).value());
  vpcs().claim_subnet_delete(app.id, id(2), later).value();
  // A new claim starts a new deletion record, so the reason of the failed attempt is gone.
  EXPECT_EQ(vpcs().get_subnet(app.id).value().deletion->reason, std::nullopt);
  EXPECT_EQ(store_text(vpcs().claim_subnet_delete(id(99), id(2), later)), "not found");

  // The name has to match the one the method gives to reads(). A single fault is set, so the same
  // call works again right after.
  store.fail_next("list_subnets_in_vpc", 1);
  EXPECT_EQ(store_text(vpcs().list_subnets_in_vpc(web.id)),
            "store backend error: injected fault in list_subnets_in_vpc");
  EXPECT_EQ(vpcs().list_subnets_in_vpc(web.id).value().size(), 1U);
}

}  // namespace
}  // namespace corvel::store::mem
