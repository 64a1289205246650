// Random sequences of the network's creates and deletes. The checked store rebuilds every index
// after each accepted change and fails a refusal that changed anything; beside it, each refused
// step must leave the state exactly as it was, and each VPC's rule list must match its rules.
#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "corveld-store/contract/nic_store.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/tests/net_fixture.hpp"

namespace corvel::store::mem {
namespace {

// Each step copies the records, makes one random change through the store and then checks the
// whole state. Small pools of names, blocks and MACs make clashes frequent, so refusals get tested
// as well as successes.
class NetworkSequences : public NetTest {
 protected:
  // The vector must not be empty, since size() - 1 would wrap around to a huge bound. The callers
  // test for that first.
  template <class T>
  const T& pick(const std::vector<T>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
  }
  // Gives 0 to n - 1, both included, so n has to be at least 1.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  /// Each rule is once in its VPC's list, and each listed id is a rule of that VPC.
  void expect_rule_lists_match(const Inner& inner) {
    size_t listed = 0;
    for (const auto& [vpc_id, ids] : inner.net->firewall_rules_by_vpc) {
      // An emptied list has to be removed, because create_subnet takes a missing list as the sign
      // to seed the intra-VPC rules.
      EXPECT_FALSE(ids.empty());
      for (const Uuid& id : ids) {
        const FirewallRule* rule = inner.net->firewall_rules.find(id);
        // A failed ASSERT returns from this helper alone, so the rest of the step still runs.
        ASSERT_TRUE(rule && rule->vpc_id == vpc_id);
        ++listed;
      }
    }
    // The loop above starts from the lists and cannot see a rule that none of them holds. The
    // total can: five stored rules with four listed ids fails here.
    EXPECT_EQ(listed, inner.net->firewall_rules.size());
  }

  /// The VPC family's reads of `v`'s project, tables, routes and rules give what the records
  /// hold, in full and a page at a time.
  void expect_reads_match(const Vpc& v) {
    auto& vpcs = store.vpcs();
    std::set<Uuid> in_project, tables, routes, subnets;
    std::vector<FirewallRule> rules;
    // The expected sets come from scanning the records, not from the indexes, so a wrong index
    // cannot agree with itself.
    store.inspect([&](const Inner& inner) {
      for (const auto& [id, other] : inner.net->vpcs)
        if (other.project_id == v.project_id) in_project.insert(id);
      for (const auto& [id, table] : inner.net->route_tables)
        if (table.vpc_id == v.id) tables.insert(id);
      for (const auto& [id, route] : inner.net->routes)
        if (route.route_table_id == v.main_route_table_id) routes.insert(id);
      for (const auto& [id, subnet] : inner.net->subnets)
        if (subnet.vpc_id == v.id) subnets.insert(id);
      // Rules are taken from every VPC, not just this one, and each is read back by id below.
      for (const auto& [id, rule] : inner.net->firewall_rules) rules.push_back(rule);
    });
    for (const FirewallRule& rule : rules) EXPECT_EQ(vpcs.get_firewall_rule(rule.id).value(), rule);
    // Comparing sets of ids checks which records come back, not their order.
    const auto ids = [](const auto& records) {
      std::set<Uuid> out;
      for (const auto& record : records) out.insert(record.id);
      return out;
    };
    // Pages of two, walked to the end.
    const auto paged = [&](const auto& page_of) {
      std::set<Uuid> out;
      std::optional<Uuid> after;
      // The first page has no cursor, and each later one starts after the last id of the page
      // before. Five records come as pages of 2, 2 and 1, and the walk ends when has_more turns
      // false.
      for (bool more = true; more;) {
        const auto page = page_of(after).value();
        EXPECT_LE(page.items.size(), 2U);
        for (const auto& record : page.items) out.insert(record.id);
        after = page.last;
        more = page.has_more;
      }
      return out;
    };
    EXPECT_EQ(ids(vpcs.list_vpcs_in_project(v.project_id).value()), in_project);
    EXPECT_EQ(paged([&](auto after) { return vpcs.list_vpcs_page(v.project_id, after, 2); }),
              in_project);
    EXPECT_EQ(ids(vpcs.list_route_tables_in_vpc(v.id).value()), tables);
    EXPECT_EQ(paged([&](auto after) { return vpcs.list_route_tables_page(v.id, after, 2); }),
              tables);
    EXPECT_EQ(ids(vpcs.list_routes_in_table(v.main_route_table_id).value()), routes);
    EXPECT_EQ(
        paged([&](auto after) { return vpcs.list_routes_page(v.main_route_table_id, after, 2); }),
        routes);
    for (const Uuid& route : routes) EXPECT_EQ(vpcs.get_route(route).value().id, route);
    EXPECT_EQ(paged([&](auto after) { return vpcs.list_subnets_page(v.id, after, 2); }), subnets);
  }

  /// One random step; a refused step changes nothing.
  void step() {
    // Taken before the step so that a refusal can be compared with the whole earlier state.
    const Inner before = store.snapshot();
    bool accepted = true;
    // The steps pick from copies, so a picked record can still be read after the store has deleted
    // it.
    std::vector<Vpc> vpcs_now;
    std::vector<Subnet> subnets_now;
    std::vector<Route> routes_now;
    std::vector<FirewallRule> rules_now;
    std::vector<DhcpLease> leases_now;
    store.inspect([&](const Inner& inner) {
      for (const auto& [id, v] : inner.net->vpcs) vpcs_now.push_back(v);
      for (const auto& [id, s] : inner.net->subnets) subnets_now.push_back(s);
      for (const auto& [id, r] : inner.net->routes) routes_now.push_back(r);
      for (const auto& [id, r] : inner.net->firewall_rules) rules_now.push_back(r);
      for (const auto& [key, l] : inner.net->dhcp_leases) leases_now.push_back(l.lease);
    });
    auto& vpcs = store.vpcs();
    auto& nics = store.nics();
    // With four names in use, "n0" to "n3", creates and renames soon meet a name that is taken.
    const std::string name = "n" + std::to_string(below(4));
    // Without a VPC the step has to create one. The other kinds can therefore pick from vpcs_now
    // without testing that it has entries.
    const int kind = vpcs_now.empty() ? 0 : below(10);
    switch (kind) {
      case 0:
        // Every VPC gets the same block, so the /24 blocks tried in kind 2 lie inside whichever
        // VPC is picked.
        accepted = bool(
            vpcs.create_vpc(tenant, project, {.name = name, .ipv4_block = cidr("10.0.0.0/16")}));
        break;
      case 1: {
        const Vpc& v = pick(vpcs_now);
        const auto deleted = vpcs.delete_vpc(v.id);
        accepted = bool(deleted);
        const bool has_subnets =
            std::ranges::any_of(subnets_now, [&](const Subnet& s) { return s.vpc_id == v.id; });
        // The exact text is checked only when a subnet is left, as that is the one refusal this
        // step can predict from its copies.
        if (has_subnets) {
          EXPECT_EQ(store_text(deleted), "conflict: vpc " + v.id.to_string() +
                                             " still has subnets attached; delete subnets first");
        }
        break;
      }
      case 2:
        // Six blocks and four names per VPC: a repeat of either is refused, so a VPC never holds
        // more than four subnets here. About half ask for a relay, which also exercises the relay
        // records.
        accepted =
            bool(vpcs.create_subnet(tenant, project, pick(vpcs_now).id,
                                    {.name = name,
                                     .ipv4_block = cidr(fmt::format("10.0.{}.0/24", below(6))),
                                     .ssh_relay_enabled = below(2) == 0}));
        break;
      case 3:
        // With no subnet to pick, the store is not called and the step counts as refused.
        accepted = !subnets_now.empty() && bool(vpcs.delete_subnet(pick(subnets_now).id));
        break;
      case 4: {
        const Vpc& v = pick(vpcs_now);
        // A blackhole route names no gateway or other record, so nothing else has to be made
        // first.
        accepted =
            bool(vpcs.create_route(tenant, project, v.id, v.main_route_table_id,
                                   {.name = name,
                                    .destination = cidr(fmt::format("192.168.{}.0/24", below(4))),
                                    .target = RouteTarget::Blackhole{}}));
        break;
      }
      case 5:
        accepted = !routes_now.empty() && bool(vpcs.delete_route(pick(routes_now).id));
        break;
      case 6:
        // With no rules stored this always creates one, so the delete branch has something to pick
        // from.
        if (below(2) == 0 || rules_now.empty()) {
          accepted = bool(vpcs.create_firewall_rule(
              tenant, project, pick(vpcs_now).id, {.name = name, .priority = uint16_t(below(3))}));
        } else {
          accepted = bool(vpcs.delete_firewall_rule(pick(rules_now).id));
        }
        break;
      case 7:
        // NICs come with instances, which another family makes: seeded here.
        if (!subnets_now.empty()) {
          const Subnet& s = pick(subnets_now);
          // The counter is raised here, before the MAC is built from it, so both id and MAC are
          // new each time. NIC 300 gets the ending 01:2c, as 300 is 1 * 256 + 44. No step removes
          // a NIC, so a subnet that has one keeps refusing its delete.
          const Uuid nic = id(10'000 + ++nics_made);
          store.seed([&](Inner& inner) {
            (void)inner.net->nics.put(
                nic, Nic{.id = nic,
                         .vpc_id = s.vpc_id,
                         .subnet_id = s.id,
                         .mac = fmt::format("02:00:00:00:{:02x}:{:02x}", nics_made / 256,
                                            nics_made % 256)});
          });
          EXPECT_EQ(nics.get_nic(nic).value().subnet_id, s.id);
        } else {
          accepted = false;
        }
        break;
      case 8: {
        // A rename may take a name another VPC holds; the reads answer what the records hold.
        const Vpc& v = pick(vpcs_now);
        const auto updated = vpcs.update_vpc(v.id, {.name = name, .description = name});
        accepted = bool(updated);
        if (updated) EXPECT_EQ(vpcs.get_vpc(v.id).value(), *updated);
        // Checked whether or not the update was accepted, since the reads must match the records
        // either way.
        expect_reads_match(v);
        break;
      }
      default:
        if (below(2) == 0 || leases_now.empty()) {
          // Three MACs per VPC make it likely that a lease is recorded again for a pair that
          // already has one.
          accepted =
              bool(nics.record_dhcp_lease({.vpc_id = pick(vpcs_now).id,
                                           .mac = fmt::format("02:00:00:00:00:{:02x}", below(3))}));
        } else {
          // Refers to the copy in leases_now, which is why its fields can still be used after the
          // delete.
          const DhcpLease& lease = pick(leases_now);
          EXPECT_EQ(nics.get_dhcp_lease(lease.vpc_id, lease.mac).value(), lease);
          accepted = bool(nics.delete_dhcp_lease(lease.vpc_id, lease.mac));
          EXPECT_EQ(store_text(nics.get_dhcp_lease(lease.vpc_id, lease.mac)), "not found");
        }
        break;
    }
    ++(accepted ? took : refused)[kind];
    size_t leases = 0;
    store.inspect([&](const Inner& inner) {
      // Compares the entire state, so a refusal that left even one stray record behind fails here.
      if (!accepted) EXPECT_TRUE(inner == before);
      EXPECT_TRUE(inner.check()) << inner.check().error().message();
      expect_rule_lists_match(inner);
      leases = inner.net->dhcp_leases.size();
    });
    EXPECT_EQ(nics.list_all_dhcp_leases().value().size(), leases);
  }

  // The fixed seed repeats the same sequence on each run with a given standard library. The
  // distributions may turn the same numbers into other steps on another one.
  std::mt19937 rng{72};
  /// Steps taken and refused, by kind: a sequence that never reached a kind tests nothing of it.
  std::array<int, 10> took{}, refused{};
  int nics_made = 0;
};

TEST_F(NetworkSequences, EveryIndexMatchesItsRecordsAfterEveryStep) {
  // Stops after the first step that fails, so the report is about the step that broke the state
  // and not about what followed from it.
  for (int n = 0; n < 600 && !HasFailure(); ++n) step();
  for (size_t kind = 0; kind < took.size(); ++kind) EXPECT_GT(took[kind], 0) << kind;
  // Without such a refusal, the message checked in kind 1 might never have been compared.
  EXPECT_GT(refused[1], 0);  // some VPC had something left in it
}

}  // namespace
}  // namespace corvel::store::mem
