/*
 * Renders sample records through the layouts of images, zones, storage clusters, approvals,
 * subnets and firewall rules, and compares the text with what an operator should see. The helpers
 * reduce a table or a show listing to its words, so a case checks headings, cells and the order of
 * rows but not the padding. One table of cases holds both kinds of output, and an expected error
 * is compared as text like the rest.
 */
#include <gtest/gtest.h>

#include "corvel-base/text.hpp"
#include "corvel-cli-core/table.hpp"
#include "corveladm/views/images.hpp"
#include "corveladm/views/infra.hpp"
#include "corveladm/views/network.hpp"
#include "corveladm/views/storage.hpp"

namespace corveladm::views {
namespace {

using namespace admin;
using namespace std::chrono_literals;

// The two ids differ in their first eight digits, which is the part a short id shows, so a cell
// tells which of them it was made from.
const Uuid ID = *Uuid::parse("aaaaaaaa-0000-4000-8000-000000000000");
const Uuid OTHER = *Uuid::parse("bbbbbbbb-0000-4000-8000-000000000000");

/// The words of a text, with "|" between its lines.
std::string words(std::string_view text) {
  // The trim comes first, since a newline at the end would otherwise leave a stray bar after the
  // last row.
  return join(split_whitespace(replace_all(trim(text), "\n", " | ")), " ");
}

// The result is dereferenced unchecked, so this suits layouts whose default list is known to
// render.
template <class T>
std::string table(const View<T>& view, const std::vector<T>& records) {
  return words(*render_table(view, records));
}

// Asks for the fields named in keys, separated by commas. A failure yields its message in place of
// the text, which lets a case expect an unknown field.
std::string shown(const Fields& fields, std::string keys) {
  const auto text = render_show(fields, {.output = keys});
  return text ? words(*text) : text.error().message();
}

// Many members are left at their defaults on purpose, and the expected texts pin these too: a zone
// with no state set reads "active", and a rule with no protocol reads "any".
TEST(Layouts, RenderTheirRecords) {
  const Time earlier = now() - 2h;
  const Image base{.created_at = earlier,
                   .id = ID,
                   .name = "base",
                   .os = "linux",
                   .scope = ImageScope::System{},
                   .size_bytes = 1536,
                   .version = "1.0"};
  // A tenant's image has an owner field and a system image has none, so asking for the owner of
  // base gives the error that lists the known fields.
  Image owned = base;
  owned.scope = ImageScope::Tenant{OTHER};

  const InfraZone zone{.alias = "nat0",
                       .created_at = earlier,
                       .host_cn_uuid = OTHER,
                       .id = ID,
                       .kind = InfraZoneKind::NatGateway};
  const StorageClusterView cluster{.default_region = "west",
                                   .endpoint = "https://s",
                                   .id = ID,
                                   .last_observed_at = earlier,
                                   .name = "main"};
  // The hash has sixteen digits and the table shows the first twelve, "0123456789ab". The other
  // approval's "01" is shorter than that and appears whole.
  const FdbTopologyApproval spent{.approved_by = "ann",
                                  .consumed_at = earlier,
                                  .created_at = earlier,
                                  .expires_at = earlier,
                                  .id = ID,
                                  .plan_hash = "0123456789abcdef"};
  const FdbTopologyApproval open{.approved_by = "bob",
                                 .created_at = now(),
                                 .expires_at = now() + 5min,
                                 .id = OTHER,
                                 .plan_hash = "01"};

  // With no kind set the subnet is internal and its SSH cell reads "on"; the external one below
  // shows "-" there.
  const Subnet inner{.created_at = earlier, .id = ID, .name = "a", .vpc_id = OTHER};
  const Subnet outer{.created_at = earlier,
                     .id = ID,
                     .kind = NetworkKind::External,
                     .name = "b",
                     .vlan_id = 7,
                     .vpc_id = OTHER};
  // Names and priorities run in opposite orders, so the expected rows prove a sort by priority. 9
  // comes before 10, which a comparison as text would reverse.
  const FirewallRuleView first{
      .id = ID, .name = "b", .priority = 9, .source_cidr = "10.0.0.0/8", .vpc_id = OTHER};
  const FirewallRuleView second{.destination_ports = {{.high = 443, .low = 80}},
                                .id = ID,
                                .name = "a",
                                .priority = 10,
                                .vpc_id = OTHER};

  // Tables of two records are given them in the reverse of the expected order, so a layout that
  // did not sort would fail.
  const std::pair<std::string, std::string_view> cases[] = {
      {table(IMAGE, {base}),
       "SHORTID NAME VERSION OS SCOPE SIZE AGE | aaaaaaaa base 1.0 linux system 1.5KiB 2h"},
      {shown(image_show(owned), "description,scope,owner,size_bytes,grants"),
       "description - | scope tenant | owner bbbbbbbb-0000-4000-8000-000000000000 | "
       "size_bytes 1536 | grants 0"},
      {shown(image_show(base), "owner"),
       R"(unknown field "owner"; known fields: id, name, version, os, description, scope, public, )"
       "size, size_bytes, sha256, source_url, grants, created_at"},
      {table(INFRA_ZONE, {zone}),
       "SHORTID ALIAS KIND STATE PROVENANCE CONTROL_IP CN AGE | "
       "aaaaaaaa nat0 nat_gateway active genesis - bbbbbbbb 2h"},
      {shown(infra_zone_show(zone), "kind,nic_tag"), "kind nat_gateway | nic_tag -"},
      {table(STORAGE_CLUSTER, {cluster}),
       "SHORTID NAME SURFACE STATUS REGION ENDPOINT SEEN | "
       "aaaaaaaa main s3 healthy west https://s 2h"},
      {shown(storage_cluster_show(cluster), "region,s3_endpoint"), "region west | s3_endpoint -"},
      {table(FDB_APPROVAL, {spent, open}),
       "SHORTID OPERATION METHOD APPROVED_BY EXPIRES CONSUMED PLAN | "
       "bbbbbbbb grow console bob in 5m no 01 | "
       "aaaaaaaa grow console ann 2h ago yes 0123456789ab"},
      {table(SUBNET, {outer, inner}),
       "SHORTID NAME VPC KIND VLAN SSH AGE | "
       "aaaaaaaa a bbbbbbbb internal - on 2h | "
       "aaaaaaaa b bbbbbbbb external 7 - 2h"},
      {table(FIREWALL_RULE, {second, first}),
       "SHORTID NAME VPC PRIORITY DIRECTION ACTION PROTOCOL SOURCE DESTINATION | "
       "aaaaaaaa b bbbbbbbb 9 inbound allow any 10.0.0.0/8 - | "
       R"(aaaaaaaa a bbbbbbbb 10 inbound allow any - any:{"high":443,"low":80})"},
  };
  for (const auto& [rendered, expected] : cases) EXPECT_EQ(rendered, expected);
}

}  // namespace
}  // namespace corveladm::views
