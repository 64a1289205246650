/*
 * Exercises floating IPs in the in-memory store from creation through attachment and moves to
 * deletion, along with the refusals on the way. The fixture stores one external range, puts it in
 * a pool and names that pool in the settings, so a request by family, by network or by pool ends
 * at the same range. Attaching takes the host node from the NIC's instance and records it on the
 * floating IP. One test covers the attach that compares this node with the one its caller expects,
 * another the plain attach that does not.
 */
#include <gtest/gtest.h>

#include "corveld-store/mem/external_addresses/tests/address_fixture.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/ledger.hpp"

namespace corvel::store::mem {
namespace {

class FloatingIpTest : public AddressTest {
 protected:
  void SetUp() override {
    AddressTest::SetUp();
    seed_range(public_range);
    seed_pool(pool, {public_range.id});
    // A request that gives just a family draws from the pool named here, which is why the refused
    // IPv6 request below names this pool in its text.
    store.seed([&](Inner& inner) { inner.control->settings.network_floating_ip_pool = pool; });
  }

  /// A NIC of an instance of the project, placed on `cn` when one is given.
  Uuid nic_on(int n, std::optional<Uuid> cn) {
    // The ids follow from `n`, so expected texts can spell them out: `nic_on(3, ...)` makes
    // instance 303 and NIC 403. A test's own NICs must stay clear of the numbers it passes here.
    const Uuid instance = id(300 + n), nic = id(400 + n);
    store.seed([&](Inner& inner) {
      ASSERT_TRUE(inner.compute->instances.put(instance, Instance{.id = instance,
                                                                  .tenant_id = tenant,
                                                                  .project_id = project,
                                                                  .name = fmt::format("vm-{}", n),
                                                                  .host_cn_uuid = cn}));
      ASSERT_TRUE(inner.net->nics.put(nic, Nic{.id = nic,
                                               .tenant_id = tenant,
                                               .project_id = project,
                                               .instance_id = instance,
                                               .mac = fmt::format("02:00:00:00:01:{:02x}", n)}));
    });
    return nic;
  }

  // Reads how many external addresses the ledger counts against the tenant. The entry is used
  // without a check, so call this only once the tenant has usage recorded.
  uint64_t held_in_usage() {
    uint64_t held = 0;
    store.inspect([&](const Inner& inner) {
      held = inner.ledger->tenant_usage.find(tenant)->totals.external_ips;
    });
    return held;
  }

  // With .0 the network address and .1 the gateway, .2 is the first address handed out.
  const Subnet public_range = range(1, "203.0.113.0/24", "203.0.113.1");
  const Uuid pool = id(700);
};

TEST_F(FloatingIpTest, AFloatingIpMovesBetweenNicsOnlyFromTheNodeItsCallerSaw) {
  auto& a = addresses();
  // The local `ip` hides the fixture's helper of the same name, hence `this->ip` in the checks
  // that follow.
  const FloatingIp ip =
      a.create_floating_ip(tenant, project, {.name = "web", .family = AddressFamily::V4}).value();
  EXPECT_EQ(ip.address, this->ip("203.0.113.2"));
  EXPECT_EQ(ip.network_id, public_range.id);
  EXPECT_EQ(holder_of("203.0.113.2"), "floating_ip:" + ip.id.to_string());
  EXPECT_EQ(held_in_usage(), 1U);
  // The other sources draw from the same range.
  EXPECT_EQ(
      a.create_floating_ip(tenant, project, {.name = "b", .network_id = public_range.id})->address,
      this->ip("203.0.113.3"));
  // By family, by network and by pool, the three creates get .2, .3 and .4 in turn, which shows
  // that they share one range.
  EXPECT_EQ(a.create_floating_ip(tenant, project, {.name = "c", .pool_id = pool})->address,
            this->ip("203.0.113.4"));

  const Uuid cn1 = id(801), cn2 = id(802);
  const Uuid first = nic_on(1, cn1), second = nic_on(2, cn2), unplaced = nic_on(3, std::nullopt);
  // The empty expectation matches a floating IP that is not attached, so the instance's missing
  // host is the one thing left to refuse.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(a.attach_floating_ip_cas(ip.id, unplaced, {})),
                                    fmt::format("conflict: instance {} has no host CN yet; cannot "
                                                "attach floating ip",
                                                id(303).to_string())));
  EXPECT_EQ(a.attach_floating_ip_cas(ip.id, first, std::nullopt)->hosted_cn, cn1);
  // The caller still claims that no node hosts the address while cn1 does. The comparison fails
  // and the address stays with the first NIC.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(a.attach_floating_ip_cas(ip.id, second, {})),
                                    fmt::format("conflict: floating ip {} hosted_cn changed under "
                                                "the attach (expected None, found Some({})); "
                                                "release-before-claim ordering violated",
                                                ip.id.to_string(), cn1.to_string())));
  // Naming cn1 makes the comparison hold, and a single call then replaces both the NIC and the
  // node, with no detach in between.
  const FloatingIp moved = a.attach_floating_ip_cas(ip.id, second, cn1).value();
  EXPECT_EQ(moved.hosted_cn, cn2);
  EXPECT_EQ(moved.attached_to->nic_id, second);

  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(a.delete_floating_ip(ip.id)),
                                    fmt::format("conflict: floating ip {} is currently attached; "
                                                "detach first",
                                                ip.id.to_string())));
  // Detaching clears the node as well as the attachment, after which the delete that was just
  // refused goes through.
  EXPECT_FALSE(a.detach_floating_ip(ip.id)->hosted_cn);
  ASSERT_TRUE(a.delete_floating_ip(ip.id));
  EXPECT_EQ(holder_of("203.0.113.2"), "none");
  // Three addresses were created and one deleted, so the tenant's usage drops to two.
  EXPECT_EQ(held_in_usage(), 2U);
  EXPECT_EQ(store_text(a.get_floating_ip(ip.id)), "not found");
}

TEST_F(FloatingIpTest, APlainAttachBindsANicOfTheProjectAndMovesAnAttachedIp) {
  auto& a = addresses();
  const FloatingIp ip =
      a.create_floating_ip(tenant, project, {.name = "web", .family = AddressFamily::V4}).value();
  const Uuid cn1 = id(801), cn2 = id(802);
  const Uuid first = nic_on(1, cn1), second = nic_on(2, cn2), unplaced = nic_on(3, std::nullopt);
  // These ids follow on from the NICs 401 to 403 that `nic_on` made above.
  const Uuid orphan = id(404), foreign = id(405);
  store.seed([&](Inner& inner) {
    // A NIC whose instance is gone, and one of another project.
    ASSERT_TRUE(inner.net->nics.put(orphan, Nic{.id = orphan,
                                                .tenant_id = tenant,
                                                .project_id = project,
                                                .instance_id = id(399),
                                                .mac = "02:00:00:00:02:01"}));
    // The foreign NIC points at instance 301, which exists and has a host, so its project is the
    // only ground for refusing it.
    ASSERT_TRUE(inner.net->nics.put(foreign, Nic{.id = foreign,
                                                 .tenant_id = tenant,
                                                 .project_id = id(599),
                                                 .instance_id = id(301),
                                                 .mac = "02:00:00:00:02:02"}));
  });

  // A NIC of another project gives the same "not found" as one that does not exist, so the answer
  // does not reveal it. The same text covers a NIC whose instance is gone.
  const struct {
    Uuid ip, nic;
    std::string refusal;
  } cases[] = {
      {id(999), first, "not found"},
      {ip.id, id(998), "not found"},
      {ip.id, foreign, "not found"},
      {ip.id, orphan, "not found"},
      {ip.id, unplaced,
       fmt::format("conflict: instance {} has no host CN yet; cannot attach floating ip",
                   id(303).to_string())},
  };
  for (const auto& c : cases) {
    EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(a.attach_floating_ip(c.ip, c.nic)), c.refusal));
  }

  const FloatingIp attached = a.attach_floating_ip(ip.id, first).value();
  // The test clock stands still until `sleep` is called, so the times can be compared for
  // equality.
  EXPECT_EQ(
      attached.attached_to,
      (FloatingIpAttachment{.instance_id = id(301), .nic_id = first, .attached_at = clock.now()}));
  EXPECT_EQ(attached.hosted_cn, cn1);
  EXPECT_EQ(attached.updated_at, clock.now());
  // The returned record must equal the stored one, not merely resemble it.
  EXPECT_EQ(a.get_floating_ip(ip.id).value(), attached);
  // Attached already, it moves with no check of where it was.
  clock.sleep(std::chrono::minutes(1));
  // Unlike the comparing attach, this call is not told about cn1 and moves the address all the
  // same. The minute that passed shows that `attached_at` is renewed by the move.
  const FloatingIp moved = a.attach_floating_ip(ip.id, second).value();
  EXPECT_EQ(moved.attached_to->nic_id, second);
  EXPECT_EQ(moved.attached_to->attached_at, clock.now());
  EXPECT_EQ(moved.hosted_cn, cn2);
  // A move takes no further address, so usage stays at one.
  EXPECT_EQ(held_in_usage(), 1U);
}

TEST_F(FloatingIpTest, ARefusedCreateChangesNothing) {
  // Uses up the name "taken" in this project for the duplicate case below.
  ASSERT_TRUE(addresses().create_floating_ip(tenant, project,
                                             {.name = "taken", .family = AddressFamily::V4}));
  // This subnet exists but belongs to a VPC, so the refusal is about its kind and not about a
  // missing record.
  const Subnet overlay = subnet(vpc("web"), "front", "10.0.1.0/24");
  // Stored directly, because creating a range without a block is refused. It is also left out of
  // the pool, so it is reached only through its network id.
  Subnet blockless = range(2, "198.51.100.0/24", "198.51.100.1");
  blockless.ipv4_block.reset();
  blockless.gateway_ipv4.reset();
  seed_range(blockless);
  // Naming no source and naming two give different texts. The IPv6 request passes the shape checks
  // and fails later, since the pool's one range has just an IPv4 block and so no address of that
  // family to give.
  const std::pair<NewFloatingIp, std::string> cases[] = {
      {{.name = "x"},
       "conflict: floating ip request must set exactly one of family / network_id / pool_id"},
      {{.name = "x", .family = AddressFamily::V4, .pool_id = pool},
       "conflict: floating ip family / network_id / pool_id are mutually exclusive"},
      {{.name = "a/b", .family = AddressFamily::V4},
       "conflict: floating_ip contains '/' which is reserved for key separators"},
      {{.name = "taken", .family = AddressFamily::V4},
       fmt::format("conflict: floating ip with name \"taken\" already exists in project {}",
                   project.to_string())},
      {{.name = "x", .network_id = overlay.id},
       fmt::format("subnet {} is not an external network", overlay.id.to_string())},
      {{.name = "x", .network_id = blockless.id},
       fmt::format("external address pool exhausted: external subnet {} has no addressable block",
                   blockless.id.to_string())},
      {{.name = "x", .family = AddressFamily::V6},
       fmt::format("external address pool exhausted: network pool {} has no free address",
                   pool.to_string())},
      {{.name = "x", .pool_id = id(799)}, "not found"},
  };
  for (const auto& [request, text] : cases) {
    EXPECT_UNCHANGED(
        store,
        EXPECT_EQ(store_text(addresses().create_floating_ip(tenant, project, request)), text));
  }
}

}  // namespace
}  // namespace corvel::store::mem
