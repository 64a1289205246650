/*
 * Takes load balancers through creation, address binding, updates, listing and deletion in the
 * in-memory store. The fixture prepares a public range, a pool holding it, the pool setting, and a
 * VPC with one subnet, since a create draws on these. Changes carry the generation the caller last
 * saw, so the tests keep the record returned by each update and pass it to the next one. An
 * attached address has its own generation, which the bind, withdraw and release steps and the
 * external NIC call carry. Teardown runs in a fixed order: Deleting, withdraw, clear the zones,
 * release, delete.
 */
#include <gtest/gtest.h>

#include "corveld-store/contract/edge_store.hpp"
#include "corveld-store/mem/external_addresses/tests/address_fixture.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/services.hpp"

namespace corvel::store::mem {
namespace {

class LoadBalancerTest : public AddressTest {
 protected:
  // The range has to exist before the pool that lists it, and the pool before it is configured for
  // external addresses. The subnet comes last because it needs its VPC.
  void SetUp() override {
    AddressTest::SetUp();
    seed_range(public_range);
    seed_pool(id(700), {public_range.id});
    configure_external_ip_pool(id(700));
    web = vpc("web");
    front = subnet(web, "front", "10.0.1.0/24");
  }

  EdgeStore& edge() { return store.edge(); }

  // The listener's route names its pool by the string "web", so the two names must stay equal.
  // Tests vary the port alone, to get a spec that is either equal to or different from the stored
  // one.
  static LoadBalancerSpec spec(uint16_t port = 80) {
    return {
        .listeners = {{.port = port, .protocol = LbProtocol::Http, .routes = {{.pool = "web"}}}},
        .pools = {{.name = "web", .port = 8080, .instances = {id(1)}}}};
  }
  NewLoadBalancer request(std::string name, std::optional<Uuid> address = std::nullopt) {
    return {.name = std::move(name), .subnet_id = front.id, .address = address, .spec = spec()};
  }
  Result<LoadBalancer> create(const Uuid& lb, NewLoadBalancer req) {
    return edge().create_load_balancer_with_id(lb, tenant, project, std::move(req), clock.now());
  }
  // The generation is taken from the record passed in, so a caller has to pass the latest one. The
  // value() call means this helper is for updates that must succeed; refused ones go to the store
  // directly.
  LoadBalancer update(const LoadBalancer& lb, LoadBalancerChange change) {
    return edge()
        .update_load_balancer(lb.id, lb.generation, std::move(change), clock.now())
        .value();
  }
  // Reads the counter kept for the tenant's usage, not the number of stored records, so a create
  // that charges twice would show up here. The tenant's usage entry must already exist.
  uint64_t balancers_in_usage() {
    uint64_t held = 0;
    store.inspect([&](const Inner& inner) {
      held = inner.ledger->tenant_usage.find(tenant)->totals.load_balancers;
    });
    return held;
  }
  ExternalIp external_ip(const Uuid& ip_id) { return addresses().get_external_ip(ip_id).value(); }

  // Built as a member initializer because SetUp seeds it and the NIC test compares against its id.
  // The lambda is there to set the NIC tag on top of what range returns.
  Subnet public_range = [this] {
    Subnet s = range(1, "203.0.113.0/24", "203.0.113.1");
    s.nic_tag = id(40);
    return s;
  }();
  Vpc web;
  Subnet front;
};

TEST_F(LoadBalancerTest, ARepeatedCreateAnswersTheStoredRecordAndChargesOnce) {
  const LoadBalancer made = create(id(10), request("front")).value();
  EXPECT_EQ(made.state, LoadBalancerState::Provisioning);
  EXPECT_EQ(made.generation, 1U);
  EXPECT_EQ(made.vpc_id, web.id);
  EXPECT_EQ(balancers_in_usage(), 1U);
  EXPECT_EQ(edge().get_load_balancer(made.id).value(), made);

  // Its state moves; the repeat answers the record as it stands now, and charges nothing.
  const LoadBalancer moved =
      update(made, LoadBalancerChange::Transition{.from = {LoadBalancerState::Provisioning},
                                                  .to = LoadBalancerState::Ready});
  // Repeating the create with the same id and the same request is not an error. It returns the
  // record in its present state, Ready, and not the one first returned, so a caller may retry
  // after losing an answer.
  EXPECT_UNCHANGED(store, EXPECT_EQ(create(id(10), request("front")).value(), moved));
  EXPECT_EQ(balancers_in_usage(), 1U);

  NewLoadBalancer described = request("front");
  described.description = "edge";
  // The project is added first, so that the refusal below does not come from a project that is
  // missing.
  add_project(tenant, id(905));
  const auto other_project =
      edge().create_load_balancer_with_id(id(10), tenant, id(905), request("front"), clock.now());
  // Id 10 is taken, so a different name or description under it counts as reuse of the identity.
  // Id 11 is new, and its requests fail on what they name: a name in use, an address id(99) or a
  // subnet id(98) that was never created.
  const std::pair<Result<LoadBalancer>, std::string> refusals[] = {
      {create(id(10), request("renamed")), "conflict: load balancer request identity was reused"},
      {create(id(10), described), "conflict: load balancer request identity was reused"},
      {other_project, "not found"},
      {create(id(11), request("front")),
       "conflict: A load balancer named \"front\" already exists in this project."},
      {create(id(11), request("direct", id(99))), "not found"},
      {create(id(11), NewLoadBalancer{.name = "x", .subnet_id = id(98), .spec = spec()}),
       "not found"},
  };
  const Inner before = store.snapshot();
  for (const auto& [result, text] : refusals) EXPECT_EQ(store_text(result), text);
  EXPECT_TRUE(store.snapshot() == before);
  EXPECT_EQ(balancers_in_usage(), 1U);
}

TEST_F(LoadBalancerTest, ADirectAddressIsBoundCarriedByItsNicAndReleasedBeforeTheDelete) {
  const ExternalIp ip = addresses()
                            .create_external_ip(id(20), tenant, project, ExternalIpKind::Reserved,
                                                {.name = "direct"}, clock.now())
                            .value();
  // Creating with an address merely starts the binding: the address is in Binding until the Bind
  // step below moves it to Bound.
  const LoadBalancer made = create(id(10), request("front", ip.id)).value();
  EXPECT_EQ(made.external_ip_id, ip.id);
  const ExternalIp binding = external_ip(ip.id);
  EXPECT_EQ(binding.state, ExternalIpState::Binding);
  // This generation identifies the binding. The later address steps and the NIC call pass the same
  // number, even though the load balancer's own generation moves on in between.
  const uint64_t bound_at = binding.binding->generation;
  LoadBalancer lb = edge()
                        .change_load_balancer_address(made.id, ip.id, bound_at,
                                                      LoadBalancerAddressStep::Bind, clock.now())
                        .value();
  EXPECT_EQ(external_ip(ip.id).state, ExternalIpState::Bound);
  // The same Bind once more returns the same record and writes nothing, so the step can be
  // retried.
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(edge().change_load_balancer_address(
                           made.id, ip.id, bound_at, LoadBalancerAddressStep::Bind, clock.now()),
                       lb));

  // The zone that carries the address, and its NIC, made once.
  const Uuid zone = id(30), cn = id(31);
  store.seed([&](Inner& inner) {
    ASSERT_TRUE(inner.compute->instances.put(
        zone, Instance{.id = zone,
                       .tenant_id = tenant,
                       .project_id = project,
                       .primary_subnet_id = front.id,
                       .host_cn_uuid = cn,
                       .provenance = InstanceProvenance::PlatformLoadBalancer}));
  });
  // The zone and host recorded here match the instance seeded above. The NIC call that follows
  // names this zone.
  lb = update(lb, LoadBalancerChange::SetIncarnations{
                      .incarnations = {{.instance_id = zone, .host_cn_uuid = cn}}});
  const Nic nic = edge().ensure_load_balancer_external_nic(lb.id, zone, bound_at).value();
  // The NIC takes over the reserved address itself and sits in the public range, not in the load
  // balancer's own subnet. The prefix 02 marks a locally administered unicast MAC.
  EXPECT_EQ(nic.primary_ipv4, ip.address.v4());
  EXPECT_TRUE(nic.mac.starts_with("02:"));
  EXPECT_EQ(nic.subnet_id, public_range.id);
  EXPECT_UNCHANGED(store,
                   EXPECT_EQ(edge().ensure_load_balancer_external_nic(lb.id, zone, bound_at), nic));
  // The stored NIC is altered behind the interface. A repeat call compares it with what it would
  // create, and on a mismatch refuses instead of overwriting it.
  store.seed([&](Inner& inner) { inner.net->nics.in_place().at(nic.id).name = "tampered"; });
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(store_text(edge().ensure_load_balancer_external_nic(lb.id, zone, bound_at)),
                       "conflict: external NIC identity is already in use"));

  // A placement and a spec that change reach the direct NIC's port; an equal spec does not.
  EXPECT_EQ(edge().get_port_generation(nic.id).value(), 2U);
  lb = update(lb, LoadBalancerChange::UpdateSpec{.spec = spec(81)});
  lb = update(lb, LoadBalancerChange::UpdateSpec{.spec = spec(81)});
  EXPECT_EQ(edge().get_port_generation(nic.id).value(), 3U);

  // Deleting: the address is withdrawn, the zones go, the address is held again.
  const auto step = [&](LoadBalancerAddressStep s) {
    return edge().change_load_balancer_address(lb.id, ip.id, bound_at, s, clock.now());
  };
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(step(LoadBalancerAddressStep::Withdraw)),
                                    "conflict: Delete the load balancer before withdrawing its "
                                    "address."));
  // Up to here the load balancer is still in Provisioning: specs, zones and the bind did not move
  // its state. Withdrawing is allowed once it is Deleting.
  lb = update(lb, LoadBalancerChange::Transition{.from = {LoadBalancerState::Provisioning},
                                                 .to = LoadBalancerState::Deleting});
  lb = step(LoadBalancerAddressStep::Withdraw).value();
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(step(LoadBalancerAddressStep::Release)),
                                    "conflict: Withdraw the external port and delete its zones "
                                    "before freeing the address."));
  // Withdrawing alone does not free the record. The address is still attached and a zone is still
  // listed, so the delete is refused.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(edge().delete_load_balancer(lb.id)),
                                    "conflict: Release the load balancer's address and zones "
                                    "before deleting its record."));
  // An empty list of incarnations records that no zones are left, which is what the refused
  // release was waiting for.
  lb = update(lb, LoadBalancerChange::SetIncarnations{});
  lb = step(LoadBalancerAddressStep::Release).value();
  EXPECT_FALSE(lb.external_ip_id);
  EXPECT_EQ(external_ip(ip.id).state, ExternalIpState::Held);
  // By now the record no longer names the address, and the repeated release still succeeds with
  // the same record.
  EXPECT_UNCHANGED(store, EXPECT_EQ(step(LoadBalancerAddressStep::Release), lb));
  ASSERT_TRUE(edge().delete_load_balancer(lb.id));
  EXPECT_EQ(balancers_in_usage(), 0U);
  // With the record gone its name is free, so a new id may use "front" again.
  EXPECT_TRUE(create(id(11), request("front")));
}

TEST_F(LoadBalancerTest, ChangesAreFencedAndListingsKeepToTheirScope) {
  const LoadBalancer lb = create(id(10), request("front")).value();
  const Vpc other = vpc("other");
  // The second load balancer goes into another VPC but the same project, so that the scopes below
  // give different answers.
  const Subnet elsewhere = subnet(other, "elsewhere", "10.0.2.0/24");
  NewLoadBalancer second = request("back");
  second.subnet_id = elsewhere.id;
  ASSERT_TRUE(create(id(12), second));

  const std::string id10 = id(10).to_string();
  struct Case {
    uint64_t generation;
    LoadBalancerChange change;
    std::string text;
  };
  // The record is at generation 1. The first case fails on the stale generation 0, while the other
  // two pass that check and fail on the change itself: a spec without listeners, and a move that
  // the states don't allow.
  const Case cases[] = {
      {0, LoadBalancerChange::Recompile{},
       fmt::format("load balancer {} moved to generation 1 (expected 0)", id10)},
      {1, LoadBalancerChange::UpdateSpec{.spec = {}},
       "conflict: A load balancer needs between 1 and 8 listeners."},
      {1,
       LoadBalancerChange::Transition{.from = {LoadBalancerState::Provisioning},
                                      .to = LoadBalancerState::Unknown},
       fmt::format("load balancer {} cannot move from provisioning to unknown", id10)},
  };
  for (const Case& c : cases) {
    EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(edge().update_load_balancer(
                                          lb.id, c.generation, c.change, clock.now())),
                                      c.text));
  }
  // A delete is tied to the state: in Provisioning the record stays, even though it has no address
  // or zones to release.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(edge().delete_load_balancer(lb.id)),
                                    fmt::format("load balancer {} is provisioning, not one of the "
                                                "expected states",
                                                id10)));
  // A spec change without a direct address leaves every port as it was.
  update(lb, LoadBalancerChange::UpdateSpec{.spec = spec(81)});
  store.inspect([](const Inner& inner) { EXPECT_TRUE(inner.net->port_generations.empty()); });

  // The limit of 0 gives a page of one item. By project and for All both load balancers match, yet
  // just id(10), the smaller id, comes back.
  const auto ids = [&](LbListScope scope) {
    std::vector<Uuid> found;
    for (const auto& b : edge().list_load_balancers_page(scope, std::nullopt, 0).value().items)
      found.push_back(b.id);
    return found;
  };
  EXPECT_EQ(ids({LbListScope::Kind::ByVpc, other.id}), std::vector{id(12)});
  EXPECT_EQ(ids({LbListScope::Kind::ByProject, project}), std::vector{id(10)});
  EXPECT_EQ(ids({LbListScope::Kind::All, {}}), std::vector{id(10)});
  // The cursor is exclusive: starting after id(10) leaves id(12) alone, although the limit of 5
  // has room for more.
  const auto page = edge().list_load_balancers_page({}, id(10), 5).value();
  ASSERT_EQ(page.items.size(), 1U);
  EXPECT_EQ(page.items[0].id, id(12));
}

}  // namespace
}  // namespace corvel::store::mem
