/*
 * Tests what the checked mode of the store catches around a change: a body that refuses after
 * writing, and derived maps that no longer agree with their tables. Bad states are planted through
 * seed, which reports nothing itself, and are then brought out by the next change run through the
 * frame. Failures arrive twice, as the error the change returns and as the text handed to the
 * broken callback, which the tests collect in a vector. The last test covers snapshots, whose
 * copying and comparing by value the tests here depend on.
 */
#include <gtest/gtest.h>

#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/control.hpp"
#include "corveld-store/mem/state/infra.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/services.hpp"
#include "corveld-store/mem/state/storage.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// Bodies of no family, run through the frame of a checked store whose broken bodies are heard
// instead of ending the program.
class CheckedMode : public testing::Test {
 protected:
  // Makes the edit and then refuses whatever it was, so the outcome depends only on whether the
  // edit changed something that counts in the comparison.
  Result<> write_then_refuse(const Write& write, const std::function<void(Inner&)>& edit) {
    return store.frame().change(write, [&](Inner& inner) -> Result<> {
      edit(inner);
      return conflict("refused");
    });
  }

  // Declared before the store, so that it is constructed first and destroyed last: the store's
  // callback writes to it.
  std::vector<std::string> broken;
  MemStore store{MemStore::Options{
      .checked = true, .broken = [this](const std::string& why) { broken.push_back(why); }}};
};

TEST_F(CheckedMode, ABodyThatWritesAndThenRefusesFailsWithItsOperationsName) {
  // The body's own conflict is replaced by a backend error, so the caller does not take a
  // half-made change for a plain refusal.
  const auto refused = write_then_refuse(writes("test_write_then_refuse"),
                                         [](Inner& inner) { inner.storage->peer_move_seq = 7; });
  EXPECT_EQ(broken,
            std::vector<std::string>{"refused and changed the state: test_write_then_refuse"});
  EXPECT_EQ(store_text(refused),
            "store backend error: refused and changed the state: test_write_then_refuse");

  // A refusal that changed nothing is the body's own.
  broken.clear();
  EXPECT_EQ(store_text(write_then_refuse(writes("test_refuse"), [](Inner&) {})),
            "conflict: refused");
  EXPECT_TRUE(broken.empty());
}

TEST_F(CheckedMode, OnlyWhatAnOperationNamesIsLeftOutOfTheComparison) {
  // The second member names the one part of the state that this operation may change even when it
  // refuses.
  const Write stamps{writes("test_stamp_then_refuse"), revision_stamp_may_change};
  EXPECT_EQ(store_text(write_then_refuse(
                stamps, [](Inner& inner) { inner.revision_stamp = std::string(16, 'x'); })),
            "conflict: refused");
  EXPECT_TRUE(broken.empty());
  // The stamp stays written although the body refused: the exemption keeps the change from being
  // reported, and nothing rolls it back.
  EXPECT_EQ(store.snapshot().revision_stamp, std::string(16, 'x'));

  // The exemption covers the stamp alone; another field changed under the same write is still
  // reported.
  EXPECT_FALSE(write_then_refuse(stamps, [](Inner& inner) { inner.control->job_queue_seq = 3; }));
  EXPECT_EQ(broken,
            std::vector<std::string>{"refused and changed the state: test_stamp_then_refuse"});
}

TEST_F(CheckedMode, AnIndexCorruptedThroughSeedFailsTheCheckOfTheNextChange) {
  const Uuid zone = Uuid::parse("cccccccc-0000-4000-8000-000000000003").value();
  // The put files the alias dns0 in the index by itself. Writing to the entries directly then adds
  // dns1, which matches no record, and leaves the zone under two aliases.
  store.seed([&](Inner& inner) {
    ASSERT_TRUE(inner.infra->infra_zones.put(zone, {.id = zone, .alias = "dns0"}));
    inner.infra->infra_zones.infra_zone_by_alias.entries_for_test()["dns1"] = zone;
  });
  EXPECT_EQ(
      store_text(store.snapshot().check()),
      "store backend error: index infra_zone_by_alias of infra_zones differs from its records");

  // The body touches nothing and accepts, yet the change fails: the check covers the state as it
  // stands afterwards, not just what this body did.
  EXPECT_FALSE(store.frame().change(writes("test_accept"), [](Inner&) -> Result<> { return {}; }));
  ASSERT_EQ(broken.size(), 1U);
  EXPECT_EQ(broken[0],
            "left an index stale: test_accept: store backend error: index infra_zone_by_alias of "
            "infra_zones differs from its records");
}

// One record of each derived map's table, with its entry as the operations file it; each case
// then plants one stale entry.
void seed_derived(Inner& inner) {
  // The same two ids are reused across the tables. The first is a server, a migration, a floating
  // IP, a rule and a storage scope; the second is an instance, a vpc and a storage holder.
  const Uuid one = test_id(0xde, 1), two = test_id(0xde, 2);
  ComputeArea& compute = *inner.compute;
  ASSERT_TRUE(compute.cn_boots.put(
      "02:00:00:00:00:01",
      {.mac = "02:00:00:00:00:01", .state = BootState::Enrolled, .server_uuid = one}));
  // This map and the others below are filled by hand, because a put into the table does not file
  // their entries.
  compute.cn_boot_by_server[one] = "02:00:00:00:00:01";
  ASSERT_TRUE(compute.migrations.put(one, {.id = one, .instance_id = two}));
  // The migration is put without a state, and its default counts as in flight; otherwise this
  // entry would already be stale.
  compute.active_migration_by_instance[two] = one;
  NetArea& net = *inner.net;
  ASSERT_TRUE(net.floating_ips.put(
      one, {.id = one, .name = "f", .address = IpAddr::parse("203.0.113.5").value()}));
  // A holder is written as its kind, a colon and the record's id, and the check compares that
  // whole text.
  net.public_ipv4_holders[Ipv4Addr::parse("203.0.113.5").value()] =
      "floating_ip:" + one.to_string();
  ASSERT_TRUE(net.firewall_rules.put(one, {.id = one, .vpc_id = two, .name = "r"}));
  net.firewall_rules_by_vpc[two] = {one};
  // The key is a scope with an address and the value is the holder, so a second address for one
  // holder is a second key with the same value.
  inner.services->nas_storage_ips[{one, Ipv4Addr::parse("10.0.0.1").value()}] = two;
}

// Starts each case from the same consistent state, plants one fault and expects exactly one report
// with the text for it. Several maps are tested in both directions: an entry that no record backs,
// and a record that its map lacks. A check of one direction alone would let the other kind of
// fault through.
TEST(DerivedMaps, AStaleEntryInAnyFailsTheCheckedMode) {
  const Uuid one = test_id(0xde, 1), two = test_id(0xde, 2), three = test_id(0xde, 3);
  const auto v4 = [](const char* text) { return Ipv4Addr::parse(text).value(); };
  const struct {
    std::string what;
    std::function<void(Inner&)> plant;
    std::string stale;
  } cases[] = {
      {"a server entry of a record that is not enrolled",
       [&](Inner& i) { i.compute->cn_boot_by_server[three] = "02:00:00:00:00:01"; },
       "index cn_boot_by_server of cn_boots names a record not enrolled to it"},
      {"a server entry of a decommissioned record",
       [&](Inner& i) {
         (void)i.compute->cn_boots.modify(
             "02:00:00:00:00:01", [](BootRecord& r) { r.state = BootState::Decommissioned; });
       },
       "index cn_boot_by_server of cn_boots names a record not enrolled to it"},
      {"an enrolled record whose server has no entry",
       [&](Inner& i) { i.compute->cn_boot_by_server.erase(one); },
       "index cn_boot_by_server of cn_boots lacks a server of an enrolled record"},
      {"a record enrolled to a server that no entry names",
       [&](Inner& i) {
         (void)i.compute->cn_boots.put(
             "02:00:00:00:00:02",
             {.mac = "02:00:00:00:00:02", .state = BootState::Enrolled, .server_uuid = three});
       },
       "index cn_boot_by_server of cn_boots lacks a server of an enrolled record"},
      {"an active entry left under another instance",
       [&](Inner& i) { i.compute->active_migration_by_instance[three] = one; },
       "index active_migration_by_instance of migrations names a migration of another instance"},
      {"an active entry of a migration moved to another instance",
       [&](Inner& i) {
         (void)i.compute->migrations.modify(one,
                                            [&](MigrationRecord& m) { m.instance_id = three; });
       },
       "index active_migration_by_instance of migrations names a migration of another instance"},
      {"an active entry of the instance's finished migration",
       [&](Inner& i) {
         (void)i.compute->migrations.modify(
             one, [](MigrationRecord& m) { m.state = MigrationState::Successful; });
       },
       "index active_migration_by_instance of migrations names no migration in flight"},
      {"an active entry of no stored migration",
       [&](Inner& i) { i.compute->active_migration_by_instance[three] = test_id(0xde, 4); },
       "index active_migration_by_instance of migrations names no migration in flight"},
      {"a floating IP's address given to another holder",
       [&](Inner& i) {
         // The address still has an entry, but under a holder text that is not the floating IP's,
         // so the record counts as lacking its address.
         i.net->public_ipv4_holders[v4("203.0.113.5")] = "nat_gateway:" + one.to_string();
       },
       "index holders of public addresses lacks a record's address"},
      {"a second address held for a floating IP",
       [&](Inner& i) {
         i.net->public_ipv4_holders[v4("203.0.113.6")] = "floating_ip:" + one.to_string();
       },
       "index holders of public addresses holds an address for another record"},
      {"an IPv6 address held for a floating IP of another address",
       [&](Inner& i) {
         // IPv6 holders have a map of their own, but its faults are reported under the same index
         // name as those of IPv4.
         i.net->public_ipv6_holders[Ipv6Addr::parse("2001:db8::6").value()] =
             "floating_ip:" + one.to_string();
       },
       "index holders of public addresses holds an address for another record"},
      {"a floating IP's IPv6 address not held",
       [&](Inner& i) {
         (void)i.net->floating_ips.modify(
             one, [](FloatingIp& f) { f.address = IpAddr::parse("2001:db8::5").value(); });
       },
       "index holders of public addresses lacks a record's address"},
      {"a rule listed under another vpc",
       [&](Inner& i) { i.net->firewall_rules_by_vpc[three] = {one}; },
       "index firewall_rules_by_vpc of firewall_rules lists a rule twice or of another vpc"},
      {"a rule listed twice", [&](Inner& i) { i.net->firewall_rules_by_vpc[two] = {one, one}; },
       "index firewall_rules_by_vpc of firewall_rules lists a rule twice or of another vpc"},
      {"a rule its vpc's list lacks",
       [&](Inner& i) { (void)i.net->firewall_rules.put(three, {.id = three, .vpc_id = two}); },
       "index firewall_rules_by_vpc of firewall_rules lacks a rule"},
      {"two storage addresses of one holder in a scope",
       [&](Inner& i) { i.services->nas_storage_ips[{one, v4("10.0.0.2")}] = two; },
       "index nas_storage_ips of nas gateways gives a holder two addresses of a scope"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> broken;
    MemStore store{MemStore::Options{
        .checked = true, .broken = [&](const std::string& why) { broken.push_back(why); }}};
    store.seed(seed_derived);
    // Proves the base consistent first, so that a later failure can come only from what the case
    // plants.
    ASSERT_TRUE(store.snapshot().check()) << c.what;
    store.seed(c.plant);
    // An accepting body with no edits of its own is enough to set off the check.
    EXPECT_FALSE(store.frame().change(writes("test_accept"), [](Inner&) -> Result<> { return {}; }))
        << c.what;
    // The whole vector is compared, so a second report or one raised already by seeding would fail
    // the case too.
    EXPECT_EQ(broken, std::vector<std::string>{"left an index stale: test_accept: store backend "
                                               "error: " +
                                               c.stale})
        << c.what;
  }
}

TEST(Snapshot, CopiesTheWholeStateAndComparesByValue) {
  MemStore store;
  store.seed([](Inner& inner) { inner.control->job_queue_seq = 4; });
  // Held as a value of its own, so the later edits on either side can be told apart.
  Inner copy = store.snapshot();
  EXPECT_TRUE(copy == store.snapshot());
  copy.control->job_queue_seq = 5;  // a deep copy: the store keeps its own
  EXPECT_FALSE(copy == store.snapshot());
  // Read from a new snapshot, since the comparison above shows only that the two differ, not which
  // one changed.
  EXPECT_EQ(store.snapshot().control->job_queue_seq, 4U);
  // A single edited field must be enough for unchanged to say no, or tests that rely on it would
  // pass without proving anything.
  EXPECT_FALSE(
      unchanged(store, [&] { store.seed([](Inner& inner) { inner.revision_stamp = "a"; }); }));
}

}  // namespace
}  // namespace corvel::store::mem
