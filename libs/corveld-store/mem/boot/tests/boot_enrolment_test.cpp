// Enrolment of boot records: discovery, the operator's authorisation, admission under the policy
// with an address from its pool (and a bond member's admission writing the first member's
// record), decommission and reactivation.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/contract/boot_record_store.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// FIRST and SECOND form the bond declared in `pooled()`, with FIRST as its identity; LONE belongs
// to no bond.
const std::string FIRST = "02:00:00:00:00:01";
const std::string SECOND = "02:00:00:00:00:02";
const std::string LONE = "02:00:00:00:00:09";
const Uuid SERVER = Uuid::parse("5e000000-0000-4000-8000-000000000001").value();

Ipv4Addr ip(std::string_view text) {
  return Ipv4Addr::parse(text).value();
}

BootPolicy pooled() {
  BootPolicy policy;
  policy.declared_nodes.push_back({.member_macs = {FIRST, SECOND}});
  policy.admin_network = CnBootNetwork{.ipv4_block = Cidr::parse("10.0.0.0/24").value(),
                                       .provision_start_ipv4 = ip("10.0.0.1"),
                                       .provision_end_ipv4 = ip("10.0.0.3"),
                                       .gateway = ip("10.0.0.1")};
  return policy;
}

class BootEnrolment : public StoreTest {
 protected:
  // Writes the policy straight into the state, without passing through `put_cn_boot_policy`.
  void set_policy(const BootPolicy& policy) {
    store.seed([&](Inner& inner) { inner.compute->cn_boot_policy = policy; });
  }
  BootRecordStore& boots = store.boot_records();
};

// Walks one record through its whole life with no policy stored, so the MAC is its own identity
// throughout.
TEST_F(BootEnrolment, ANodeIsDiscoveredAdmittedRetiredAndReactivated) {
  // The hyphenated upper-case spelling here and the dotted one in the next report both become
  // aa:bb:cc:dd:ee:ff, so they reach a single record.
  const BootRecord found =
      boots
          .report_cn_boot_discovered("AA-BB-CC-DD-EE-FF", {.rack = "r1", .port = "p1"}, clock.now())
          .value();
  EXPECT_EQ(found.mac, "aa:bb:cc:dd:ee:ff");
  EXPECT_EQ(found.state, BootState::Discovered);
  EXPECT_EQ(found.discovered_at, clock.now());
  const Time later = clock.now() + std::chrono::hours(1);
  const BootRecord again =
      boots.report_cn_boot_discovered("aabb.ccdd.eeff", {.rack = "r2"}, later).value();
  EXPECT_EQ(again.rack, "r2");
  // The second report named no port, so the first one's value survives.
  EXPECT_EQ(again.port, "p1");
  EXPECT_EQ(again.discovered_at, found.discovered_at);

  // The operator's authorisation, twice; then the binding, the retirement and the return.
  EXPECT_EQ(boots.authorize_cn_boot(found.mac).value().state, BootState::Enrolling);
  EXPECT_EQ(boots.authorize_cn_boot(found.mac).value().state, BootState::Enrolling);
  // Binding the server moves the record from Enrolling to Enrolled, which is why the next
  // authorisation is refused.
  boots.update_cn_boot(found.mac, {.server_uuid = SERVER}).value();
  EXPECT_EQ(store_text(boots.authorize_cn_boot(found.mac)),
            "conflict: cn_boot aa:bb:cc:dd:ee:ff is already enrolled");
  EXPECT_EQ(store_text(boots.reactivate_cn_boot(found.mac)),
            "conflict: cn_boot aa:bb:cc:dd:ee:ff is active (Enrolled); decommission it before "
            "reactivating");
  const BootRecord retired = boots.decommission_cn_boot(found.mac).value();
  // The retired record still names its server, yet the lookup by server finds nothing, because the
  // index entry was released.
  EXPECT_EQ(retired.server_uuid, SERVER);
  EXPECT_EQ(store_text(boots.get_cn_boot_by_server(SERVER)), "not found");
  // A retired node that keeps reporting itself doesn't come back into discovery; that takes a
  // reactivation.
  EXPECT_EQ(boots.report_cn_boot_discovered(found.mac, {}, later).value().state,
            BootState::Decommissioned);
  EXPECT_EQ(store_text(boots.authorize_cn_boot(found.mac)),
            "conflict: cn_boot aa:bb:cc:dd:ee:ff is decommissioned");
  const BootRecord back = boots.reactivate_cn_boot(found.mac).value();
  EXPECT_EQ(back.state, BootState::Discovered);
  EXPECT_EQ(back.server_uuid, std::nullopt);
  // A second reactivation finds the record in discovery and returns it without writing.
  EXPECT_UNCHANGED(store, EXPECT_EQ(boots.reactivate_cn_boot(found.mac).value(), back));
  EXPECT_EQ(store_text(boots.decommission_cn_boot(LONE)), "not found");
}

// Goes through admission in the order of its checks: no pool, not on the allowlist, admitted, then
// pool exhausted and address in conflict.
TEST_F(BootEnrolment, AdmissionNeedsAPoolAndTakesItsLowestFreeAddress) {
  boots.report_cn_boot_discovered(LONE, {.service_tag = "ABC123"}, clock.now()).value();
  // The default policy admits anyone but has no pool: refused, and nothing changes.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(boots.auto_admit_cn_boot(LONE)),
                                    "conflict: cn_boot auto-enrollment requires an admin_network "
                                    "address pool"));
  // The allowlist holds only the tag xyz while LONE reported ABC123. The result is an empty
  // optional and not an error, since being turned away by policy is a normal answer.
  BootPolicy closed = pooled();
  closed.allowlist.push_back(AllowEntry::ServiceTag{"xyz"});
  set_policy(closed);
  EXPECT_UNCHANGED(store, EXPECT_EQ(boots.auto_admit_cn_boot(LONE).value(), std::nullopt));

  set_policy(pooled());
  // The first `value()` opens the result and the second the optional inside it.
  const BootRecord admitted = boots.auto_admit_cn_boot(LONE).value().value();
  EXPECT_EQ(admitted.state, BootState::Enrolling);
  EXPECT_EQ(admitted.address, ip("10.0.0.2"));                  // past the gateway
  EXPECT_EQ(boots.auto_admit_cn_boot(LONE).value(), admitted);  // past discovery: as it is

  // A bond's second member admits the first member's record.
  boots.report_cn_boot_discovered(SECOND, {}, clock.now()).value();
  const BootRecord bond = boots.auto_admit_cn_boot(SECOND).value().value();
  EXPECT_EQ(bond.mac, FIRST);
  // LONE holds .2, so the last free address goes to the bond.
  EXPECT_EQ(bond.address, ip("10.0.0.3"));
  // Neither the report nor the admission left a record under SECOND.
  store.inspect([](const Inner& inner) { EXPECT_FALSE(inner.compute->cn_boots.contains(SECOND)); });

  // The pool is exhausted; a record whose own address another MAC holds is refused.
  boots.report_cn_boot_discovered("02:00:00:00:00:0a", {}, clock.now()).value();
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(boots.auto_admit_cn_boot("02:00:00:00:00:0a")),
                                    "external address pool exhausted: cn_boot admin_network "
                                    "provision range"));
  store.seed([](Inner& inner) {
    (void)inner.compute->cn_boots.modify("02:00:00:00:00:0a",
                                         [](BootRecord& r) { r.address = ip("10.0.0.2"); });
  });
  // The pool is still exhausted, but the record's own address is checked before any allocation, so
  // the answer is the conflict. LONE holds 10.0.0.2.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(boots.auto_admit_cn_boot("02:00:00:00:00:0a")),
                                    "conflict: cn_boot admin address 10.0.0.2 is already assigned "
                                    "to another MAC"));
}

// SECOND has an enrolling record although the policy lists it behind FIRST, so calls that resolve
// the identity can't tell which record is meant and refuse.
TEST_F(BootEnrolment, ABondMemberWithAnActiveRecordOfItsOwnIsRefused) {
  set_policy(pooled());
  // The records are put directly because a discovery report for SECOND would have gone to FIRST.
  store.seed([](Inner& inner) {
    (void)inner.compute->cn_boots.put(FIRST, {.mac = FIRST});
    (void)inner.compute->cn_boots.put(SECOND, {.mac = SECOND, .state = BootState::Enrolling});
  });
  const std::string member =
      "conflict: mac 02:00:00:00:00:02 is a declared bond member of 02:00:00:00:00:01 but has "
      "its own active boot record; decommission 02:00:00:00:00:02 or amend declared_nodes";
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(boots.auto_admit_cn_boot(SECOND)), member));
  EXPECT_UNCHANGED(
      store,
      EXPECT_EQ(store_text(boots.report_cn_boot_discovered(SECOND, {}, clock.now())), member));
  // The operator's operations act on the member's own record.
  EXPECT_EQ(boots.decommission_cn_boot(SECOND).value().mac, SECOND);
  // Once decommissioned, SECOND's own record no longer blocks, and its MAC reaches FIRST again.
  EXPECT_EQ(boots.auto_admit_cn_boot(SECOND).value()->mac, FIRST);
}

}  // namespace
}  // namespace corvel::store::mem
