// Boot records: the bond identity of a member MAC, the binding of an enrolling record to its
// server and the index that follows it, the booter's report, and the refusals.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/contract/boot_record_store.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// FIRST and SECOND are the bond declared in `SetUp`, and LONE stands outside it.
const std::string FIRST = "02:00:00:00:00:01";
const std::string SECOND = "02:00:00:00:00:02";
const std::string LONE = "02:00:00:00:00:09";
const Uuid SERVER = Uuid::parse("5e000000-0000-4000-8000-000000000001").value();
const Uuid OTHER_SERVER = Uuid::parse("5e000000-0000-4000-8000-000000000002").value();

// Starts each test with a declared bond and two enrolling records, FIRST and LONE. SECOND has no
// record of its own until a test seeds one, so by default it resolves to FIRST.
class BootRecords : public StoreTest {
 protected:
  void SetUp() override {
    store.seed([&](Inner& inner) {
      BootPolicy policy;
      policy.declared_nodes.push_back({.member_macs = {FIRST, SECOND}});
      // This policy has no admin_network, which is enough here because no test in this fixture
      // admits a record.
      inner.compute->cn_boot_policy = policy;
      for (const auto& [mac, state] : std::vector<std::pair<std::string, BootState>>{
               {FIRST, BootState::Enrolling}, {LONE, BootState::Enrolling}}) {
        (void)inner.compute->cn_boots.put(mac, {.mac = mac, .state = state});
      }
    });
  }
  // Puts a bare record in place of whatever the MAC had. It bypasses `store_cn_boot`, so the
  // server index isn't updated.
  void seed_record(const std::string& mac, BootState state) {
    store.seed([&](Inner& inner) {
      (void)inner.compute->cn_boots.put(mac, {.mac = mac, .state = state});
    });
  }

  BootRecordStore& boots = store.boot_records();
};

// Follows SECOND through three situations: no record of its own, a discovered one, and an
// enrolling one. Only the last stops it from standing for FIRST.
TEST_F(BootRecords, AMemberMacReachesItsBondsRecordUnlessItIsActiveItself) {
  EXPECT_EQ(boots.get_cn_boot("02-00-00-00-00-02").value().mac, FIRST);
  EXPECT_EQ(boots.get_cn_boot(LONE).value().mac, LONE);
  // The dotted spelling is SECOND's MAC, so the boot is recorded on FIRST.
  const BootRecord booted =
      boots.report_cn_booted("0200.0000.0002", "20260622T191148Z", clock.now()).value();
  EXPECT_EQ(booted.mac, FIRST);
  EXPECT_EQ(booted.last_pi_booted, "20260622T191148Z");
  // A report without a stamp leaves the earlier stamp in place.
  EXPECT_EQ(boots.report_cn_booted(FIRST, std::nullopt, clock.now()).value().last_pi_booted,
            "20260622T191148Z");

  // A discovered record of the member does not block; an enrolling one does.
  seed_record(SECOND, BootState::Discovered);
  // SECOND now has a record, but a read through its MAC still answers with FIRST's.
  EXPECT_EQ(boots.get_cn_boot(SECOND).value().mac, FIRST);
  seed_record(SECOND, BootState::Enrolling);
  EXPECT_EQ(store_text(boots.get_cn_boot(SECOND)),
            "conflict: mac 02:00:00:00:00:02 is a declared bond member of 02:00:00:00:00:01 but "
            "has its own active boot record; decommission 02:00:00:00:00:02 or amend "
            "declared_nodes");
  // The mode is set on the record under exactly the MAC given.
  EXPECT_EQ(boots.set_cn_boot_mode(SECOND, BootMode::Rescue).value().mac, SECOND);
}

// Covers the index from both sides: the binding that creates an entry, and a later write by a
// former holder that must not take the entry away from its new one.
TEST_F(BootRecords, ABindingEnrollsTheRecordAndTheIndexFollowsIt) {
  const BootRecord bound =
      boots
          .update_cn_boot(FIRST, {.kernel_args = std::vector<std::string>{}, .server_uuid = SERVER})
          .value();
  // FIRST was seeded as enrolling, the state a binding requires, and the binding itself made it
  // enrolled.
  EXPECT_EQ(bound.state, BootState::Enrolled);
  EXPECT_EQ(boots.get_cn_boot_by_server(SERVER).value().mac, FIRST);

  // Another MAC cannot take the uuid; an update without one keeps the binding.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(boots.update_cn_boot(LONE, {.server_uuid = SERVER})),
                                    fmt::format("conflict: server_uuid {} is already bound to "
                                                "another mac",
                                                SERVER)));
  // This passes through the same store step as the binding, which enters the same uuid and MAC in
  // the index again.
  EXPECT_EQ(boots.update_cn_boot(FIRST, {.assigned_pi = "pi-2"}).value().assigned_pi, "pi-2");

  // Enrolled elsewhere (as admission may), the uuid moves; the old record's later writes leave
  // the entry with the new MAC.
  store.seed([&](Inner& inner) {
    // Both LONE and FIRST now carry SERVER, but only LONE is enrolled to it.
    BootRecord moved{.mac = LONE, .state = BootState::Enrolled, .server_uuid = SERVER};
    (void)inner.compute->cn_boots.put(LONE, moved);
    // The index is set by hand because a direct put doesn't maintain it.
    inner.compute->cn_boot_by_server[SERVER] = LONE;
    (void)inner.compute->cn_boots.modify(
        FIRST, [](BootRecord& r) { r.state = BootState::Decommissioned; });
  });
  // FIRST is decommissioned but still carries the uuid, so storing it tries to release SERVER. The
  // release sees LONE in the entry and stops, which the next lookup confirms.
  boots.set_cn_boot_mode(FIRST, BootMode::Normal).value();
  EXPECT_EQ(boots.get_cn_boot_by_server(SERVER).value().mac, LONE);
  EXPECT_EQ(store_text(boots.get_cn_boot_by_server(OTHER_SERVER)), "not found");
}

// Uses the plain store without the seeded policy of `BootRecords`, so the default can be observed.
class BootPolicies : public StoreTest {};

TEST_F(BootPolicies, TheDefaultIsReadUntilAPolicyIsStoredAndThenTheStoredOneWhole) {
  BootRecordStore& boots = store.boot_records();
  EXPECT_EQ(boots.get_cn_boot_policy().value(), BootPolicy{});

  const BootPolicy first{.auto_enroll = false, .enrollment_pi = "20260101T000000Z"};
  ASSERT_EQ(store_text(boots.put_cn_boot_policy(first)), "accepted");
  EXPECT_EQ(boots.get_cn_boot_policy().value(), first);
  // Leaves out auto_enroll and enrollment_pi, both set in the first policy; a merge would carry
  // them over and fail the comparison below.
  const BootPolicy second{.enrollment_kernel_args = {"console=ttyb"}};
  ASSERT_TRUE(boots.put_cn_boot_policy(second));
  EXPECT_EQ(boots.get_cn_boot_policy().value(), second);  // replaced, never merged

  // A declared node without any member MAC makes the policy invalid, and the stored one must
  // survive the refusal.
  BootPolicy refused;
  refused.declared_nodes.push_back({.member_macs = {}});
  EXPECT_UNCHANGED(store, EXPECT_FALSE(boots.put_cn_boot_policy(refused)));
  EXPECT_EQ(boots.get_cn_boot_policy().value(), second);
}

// Runs each refusal against the same seeded state and checks both the error text and that nothing
// changed, then tests the listing at its limit.
TEST_F(BootRecords, RefusalsLeaveTheStateAsItWas) {
  // These two supply the states the fixture lacks: a decommissioned record to update and a
  // discovered one to bind.
  seed_record("02:00:00:00:00:0a", BootState::Decommissioned);
  seed_record("02:00:00:00:00:0b", BootState::Discovered);
  struct Case {
    std::string what;
    // Held as a callable so that the operation runs inside `EXPECT_UNCHANGED` and not while the
    // table is being built.
    std::function<std::string()> run;
    std::string want;
  };
  const std::vector<Case> cases{
      {"a bad mac", [&] { return store_text(boots.get_cn_boot("02:00:00:00:00")); },
       "conflict: mac \"02:00:00:00:00\" is not 12 hex digits"},
      {"a nil server",
       [&] { return store_text(boots.update_cn_boot(LONE, {.server_uuid = Uuid{}})); },
       "conflict: server_uuid must not be nil"},
      {"a bad stamp",
       [&] { return store_text(boots.update_cn_boot(LONE, {.assigned_pi = "a..b"})); },
       "conflict: invalid PI stamp \"a..b\""},
      {"a bad reported stamp",
       [&] { return store_text(boots.report_cn_booted(LONE, "-x", clock.now())); },
       "conflict: invalid PI stamp \"-x\""},
      {"no record", [&] { return store_text(boots.update_cn_boot("02:00:00:00:00:ff", {})); },
       "not found"},
      {"a binding of a discovered record",
       [&] {
         // Only an enrolling record can be bound, so a discovered one must be authorised or
         // admitted first.
         return store_text(boots.update_cn_boot("02:00:00:00:00:0b", {.server_uuid = SERVER}));
       },
       "conflict: cn_boot 02:00:00:00:00:0b must be enrolling to bind a server_uuid"},
      {"an update of a decommissioned record",
       [&] { return store_text(boots.update_cn_boot("02:00:00:00:00:0a", {.assigned_pi = "p"})); },
       "conflict: cn_boot 02:00:00:00:00:0a is decommissioned"},
      {"an invalid policy",
       [&] {
         BootPolicy policy;
         policy.declared_nodes.push_back({.member_macs = {}});
         // Only the first nine characters, the kind of error, are compared; the rest of the
         // message is left open.
         return store_text(boots.put_cn_boot_policy(policy)).substr(0, 9);
       },
       "conflict:"},
  };
  for (const Case& c : cases) EXPECT_UNCHANGED(store, EXPECT_EQ(c.run(), c.want) << c.what);

  // Above the scan limit the listing refuses; at it, it lists.
  store.seed([](Inner& inner) {
    // Counts from the four records already there, FIRST, LONE and the two seeded above, so the
    // loop adds 9,996 and ends at exactly 10,000.
    for (int n = inner.compute->cn_boots.size(); n < 10'000; ++n) {
      // The number fills the last two octets: 9,999 gives 27:0f. The 0a prefix keeps these MACs
      // apart from the seeded ones, which begin with 02, so each put adds a record.
      const std::string mac = fmt::format("0a:00:00:00:{:02x}:{:02x}", n / 256, n % 256);
      (void)inner.compute->cn_boots.put(mac, {.mac = mac});
    }
  });
  EXPECT_EQ(boots.list_cn_boots().value().size(), 10'000U);
  // A new prefix makes this the 10,001st record, the first count that is refused.
  seed_record("0b:00:00:00:00:00", BootState::Discovered);
  EXPECT_EQ(store_text(boots.list_cn_boots()),
            "scan limit exceeded (10000 rows): fetch individual records with get_cn_boot");
}

}  // namespace
}  // namespace corvel::store::mem
