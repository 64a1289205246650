// The VPC family's update and reads: renaming a VPC, the lookups by id, the listings of a parent's
// records and their pages.
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/tests/net_fixture.hpp"

namespace corvel::store::mem {
namespace {

class VpcReads : public NetTest {
 protected:
  VpcStore& vpcs() { return store.vpcs(); }

  // Collects the ids into a set so that a listing can be compared without depending on its order.
  template <class T>
  static std::set<Uuid> ids(const std::vector<T>& records) {
    std::set<Uuid> out;
    for (const T& record : records) out.insert(record.id);
    return out;
  }
};

TEST_F(VpcReads, AnUpdateRenamesAndRedescribesAVpc) {
  const Vpc web = vpc("web");
  // Present only so that the last refusal below has a taken name to run into.
  vpc("db");

  // An empty description is a value, not an absent member, so it overwrites what was there.
  const Vpc renamed = vpcs().update_vpc(web.id, {.name = "front", .description = ""}).value();
  EXPECT_EQ(renamed.name, "front");
  EXPECT_EQ(renamed.description, "");
  EXPECT_EQ(renamed.vni, web.vni);
  EXPECT_EQ(vpcs().get_vpc(web.id).value(), renamed);
  // The old name is free and the new one taken; its own name is no clash.
  EXPECT_TRUE(vpcs().create_vpc(tenant, project, {.name = "web"}));
  EXPECT_EQ(vpcs().update_vpc(web.id, {.name = "front"}).value(), renamed);
  // An absent member keeps its value, and any description replaces the old.
  const Vpc described = vpcs().update_vpc(web.id, {.description = "the front"}).value();
  EXPECT_EQ(described.name, "front");
  EXPECT_EQ(described.description, "the front");
  // The main route table keeps the name of its VPC's creation.
  EXPECT_EQ(vpcs().get_route_table(web.main_route_table_id).value().description,
            "Main route table for VPC web");

  // The name is checked first, before the VPC is looked up.
  const struct {
    // Id 77 names no VPC. With a bad name the name's refusal wins; with only a description there
    // is no name to refuse, and the lookup fails instead.
    Uuid id;
    VpcUpdate update;
    std::string refusal;
  } cases[] = {
      {id(77), {.name = "a/b"}, "conflict: vpc contains '/' which is reserved for key separators"},
      {id(77), {.description = "x"}, "not found"},
      {web.id,
       {.name = "db"},
       "conflict: vpc with name \"db\" already exists in project " + project.to_string()},
  };
  for (const auto& c : cases) {
    // A refused update must leave the record, its name and everything else in the store as they
    // were.
    EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(vpcs().update_vpc(c.id, c.update)), c.refusal));
  }
}

TEST_F(VpcReads, ALookupByIdGivesItsRecordAndNothingElse) {
  const Vpc web = vpc("web");
  // A blackhole target refers to no other record, so the route needs nothing set up beyond its VPC
  // and table.
  const Route route =
      vpcs()
          .create_route(
              tenant, project, web.id, web.main_route_table_id,
              {.name = "out", .destination = cidr("0.0.0.0/0"), .target = RouteTarget::Blackhole{}})
          .value();
  const FirewallRule rule =
      vpcs().create_firewall_rule(tenant, project, web.id, {.name = "ssh"}).value();

  EXPECT_EQ(vpcs().get_vpc(web.id).value(), web);
  EXPECT_EQ(vpcs().get_route(route.id).value(), route);
  EXPECT_EQ(vpcs().get_firewall_rule(rule.id).value(), rule);
  // An id of another kind of record, or of none, is not found.
  for (const Uuid& other : {id(77), web.main_route_table_id}) {
    EXPECT_EQ(store_text(vpcs().get_vpc(other)), "not found");
    EXPECT_EQ(store_text(vpcs().get_route(other)), "not found");
    EXPECT_EQ(store_text(vpcs().get_firewall_rule(other)), "not found");
  }
  // The VPC's id stands outside the loop because get_vpc would find it there; here it must not
  // match a firewall rule.
  EXPECT_EQ(store_text(vpcs().get_firewall_rule(web.id)), "not found");
}

TEST_F(VpcReads, AListingHoldsItsParentsRecordsOnly) {
  add_project(tenant, id(3));
  const Vpc web = vpc("web"), db = vpc("db");
  // The same name is allowed again because VPC names are unique within a project, and this one is
  // in project 3.
  const Vpc elsewhere = vpcs().create_vpc(tenant, id(3), {.name = "web"}).value();
  const RouteTable egress =
      vpcs().create_route_table(tenant, project, web.id, {.name = "egress"}).value();
  const auto route = [&](const Vpc& in, const Uuid& table, int n) {
    return vpcs()
        .create_route(tenant, project, in.id, table,
                      {.name = fmt::format("r{}", n),
                       .destination = cidr(fmt::format("192.168.{}.0/24", n)),
                       .target = RouteTarget::Blackhole{}})
        .value();
  };
  const Route one = route(web, egress.id, 1);
  const Route two = route(web, egress.id, 2);
  // This route and the next belong to other tables, one in the same VPC and one in db, so a
  // listing of egress that filtered too loosely would show them.
  route(web, web.main_route_table_id, 3);
  route(db, db.main_route_table_id, 1);

  EXPECT_EQ(ids(vpcs().list_vpcs_in_project(project).value()), (std::set{web.id, db.id}));
  EXPECT_EQ(ids(vpcs().list_vpcs_in_project(id(3)).value()), std::set{elsewhere.id});
  // The main table was made along with the VPC and is listed beside the one created here.
  EXPECT_EQ(ids(vpcs().list_route_tables_in_vpc(web.id).value()),
            (std::set{web.main_route_table_id, egress.id}));
  EXPECT_EQ(ids(vpcs().list_routes_in_table(egress.id).value()), (std::set{one.id, two.id}));
  // An id that names nothing lists nothing.
  EXPECT_TRUE(vpcs().list_vpcs_in_project(id(77)).value().empty());
  EXPECT_TRUE(vpcs().list_route_tables_in_vpc(id(77)).value().empty());
  EXPECT_TRUE(vpcs().list_routes_in_table(id(77)).value().empty());
}

/// A page as its listing cut it.
struct Cut {
  // The number of records actually carried, kept apart from the count the page reports so that a
  // mismatch between the two shows.
  size_t items = 0;
  size_t count = 0;
  // The first id is read from the records, while the last is the page's own value, the one a
  // caller passes as "after" to get the next page.
  std::optional<Uuid> first, last;
  bool has_more = false;
  bool operator==(const Cut&) const = default;
};

// Reduces a page of any record type to the same few values, so one set of expectations serves all
// four listings. A refused page becomes the default Cut, equal to that of an empty page.
template <class T>
Cut cut(const Result<Page<T>>& page) {
  if (!page) return {};
  Cut made{.items = page->items.size(),
           .count = page->count,
           .last = page->last,
           .has_more = page->has_more};
  // Calling front() on an empty vector is undefined, so an empty page leaves the first id unset.
  if (!page->items.empty()) made.first = page->items.front().id;
  return made;
}

TEST_F(VpcReads, APageOfAParentsRecordsHoldsAtMostTenThousand) {
  // 10,001 records under one parent and one under another; ids in order of their number.
  constexpr int MANY = 10'001;
  const Uuid parent = id(50), other = id(51);
  const auto nth = [](int n) { return id(100'000 + n); };
  const struct {
    std::string what;
    std::function<void(NetArea&, const Uuid& under, const Uuid& id, int n)> put;
    std::function<Cut(const Uuid& under, std::optional<Uuid> after, uint64_t limit)> page;
  } listings[] = {
      {"vpcs",
       [&](NetArea& net, const Uuid& under, const Uuid& id, int n) {
         (void)net.vpcs.put(
             id,
             {.id = id, .project_id = under, .name = "v" + std::to_string(n), .vni = uint32_t(n)});
       },
       [&](const Uuid& under, std::optional<Uuid> after, uint64_t limit) {
         return cut(vpcs().list_vpcs_page(under, after, limit));
       }},
      {"subnets",
       [&](NetArea& net, const Uuid& under, const Uuid& id, int n) {
         (void)net.subnets.put(id, {.id = id, .vpc_id = under, .name = "s" + std::to_string(n)});
       },
       [&](const Uuid& under, std::optional<Uuid> after, uint64_t limit) {
         return cut(vpcs().list_subnets_page(under, after, limit));
       }},
      {"route tables",
       [&](NetArea& net, const Uuid& under, const Uuid& id, int n) {
         (void)net.route_tables.put(id,
                                    {.id = id, .vpc_id = under, .name = "t" + std::to_string(n)});
       },
       [&](const Uuid& under, std::optional<Uuid> after, uint64_t limit) {
         return cut(vpcs().list_route_tables_page(under, after, limit));
       }},
      {"routes",
       [&](NetArea& net, const Uuid& under, const Uuid& id, int n) {
         (void)net.routes.put(
             id,
             {.id = id,
              .route_table_id = under,
              .destination = Cidr::parse(fmt::format("10.{}.{}.0/24", n / 256, n % 256)).value()});
       },
       [&](const Uuid& under, std::optional<Uuid> after, uint64_t limit) {
         return cut(vpcs().list_routes_page(under, after, limit));
       }},
  };
  for (const auto& l : listings) {
    // Records are written straight into the tables, which skips the create calls and lets the test
    // choose every id.
    store.seed([&](Inner& inner) {
      for (int n = 0; n < MANY; ++n) l.put(*inner.net, parent, nth(n), n);
      // The other parent's record takes the next number, so it clashes with none of the 10,001
      // before it. Its id sorts just ahead of nth(0), where a page that ignored the parent would
      // pick it up first.
      l.put(*inner.net, other, id(99'999), MANY);
    });
    // A limit of 20,000 is cut to 10,000. Records 0 to 9,999 fill the page and record 10,000 is
    // left over, hence has_more.
    EXPECT_EQ(l.page(parent, std::nullopt, 20'000), (Cut{.items = 10'000,
                                                         .count = 10'000,
                                                         .first = nth(0),
                                                         .last = nth(9'999),
                                                         .has_more = true}))
        << l.what;
    // The "after" id is exclusive: resuming from the last id of the full page gives the one
    // remaining record, with nothing repeated or skipped.
    EXPECT_EQ(l.page(parent, nth(9'999), 20'000),
              (Cut{.items = 1, .count = 1, .first = nth(10'000), .last = nth(10'000)}))
        << l.what;
    // A limit of 0 counts as 1, so a page still moves forward: after record 4 comes record 5, with
    // more to follow.
    EXPECT_EQ(l.page(parent, nth(4), 0),
              (Cut{.items = 1, .count = 1, .first = nth(5), .last = nth(5), .has_more = true}))
        << l.what;
    // The highest id stored under the parent is nth(10,000), so nth(10,001) lies past the end. The
    // cursor need not name a record, and the page is empty with no last id.
    EXPECT_EQ(l.page(parent, nth(MANY), 10), Cut{}) << l.what;
    EXPECT_EQ(l.page(other, std::nullopt, 10),
              (Cut{.items = 1, .count = 1, .first = id(99'999), .last = id(99'999)}))
        << l.what;
    // An unknown parent gives an empty page, as it gives an empty list in the unpaged listings.
    EXPECT_EQ(l.page(id(77), std::nullopt, 10), Cut{}) << l.what;
  }
}

}  // namespace
}  // namespace corvel::store::mem
