/*
 * Checks which object-storage plans and changes are admitted, and the exact text given for a
 * refusal. The cases start from the fixture's valid plan or active deployment, alter a little, and
 * compare the outcome as a string in which "<accepted>" stands for success. Where an input breaks
 * several rules at once, the expected text also fixes which rule is reported first. Creation, node
 * numbering, replacement, the FDB HA upgrade and the S3 endpoint change are then tried on
 * deployment records, some of which are edited as the test goes on, so the order of statements
 * matters there.
 */
#include <gtest/gtest.h>

#include "corveld-store/storage/apply_disposition.hpp"
#include "corveld-store/storage/tests/dorvad_fixture.hpp"

namespace corvel::store {
namespace {

using namespace testing;

// Turns the validation result into one comparable string, so accepted and refused plans can share
// a table.
std::string admitted(const NewDorvadDeployment& plan) {
  return refusal(plan.validate_v2());
}

TEST(DorvadAdmission, ShapesAndPlanVersion) {
  const std::string shapes =
      "supported deployment shapes: at least three nodes with replication >= 3 and no greater "
      "than the member count, or one node with replication = 1 (the below-policy genesis "
      "bootstrap, explicit opt-in)";
  const std::string two =
      "replication = 2 is refused: every write would need both nodes up — two single points of "
      "failure, worse than one node";
  // `below_policy` matters for the single-node shape: 1 over 1 passes with it and is refused
  // without it, while 1 over 3 is refused even with it. Factor 2 has its own text whatever the
  // node count, and 0 and 4 fail as not odd before the node count is considered. 5 over 4 is odd
  // but exceeds the members, so it gets the shapes text.
  const struct {
    uint32_t replication, nodes;
    bool below_policy;
    std::string verdict;
  } cases[] = {
      {1, 1, true, "<accepted>"},
      {1, 1, false,
       "a single-node RF=1 deployment is below policy; pass allow_below_policy to create the "
       "genesis bootstrap shape"},
      {1, 3, true, shapes},
      {3, 2, false, shapes},
      {5, 4, false, shapes},
      {3, 3, false, "<accepted>"},
      {5, 7, false, "<accepted>"},
      {0, 3, false, "replication must be 1 or an odd factor"},
      {4, 5, false, "replication must be 1 or an odd factor"},
      {2, 1, true, two},
      {2, 5, false, two},
  };
  for (const auto& [replication, nodes, below_policy, verdict] : cases) {
    auto plan = request(replication, nodes);
    plan.allow_below_policy = below_policy;
    EXPECT_EQ(admitted(plan), verdict) << replication << " over " << nodes;
  }

  // Both the version and the name are wrong here, and the version must be reported first. Once it
  // is 2, the name of two spaces counts as empty.
  auto plan = request();
  plan.plan_version = 1;
  plan.name = "  ";
  EXPECT_EQ(admitted(plan),
            "unsupported Dorvad deployment plan version 1; version 1 is obsolete and version 2 "
            "is required");
  plan.plan_version = 2;
  EXPECT_EQ(admitted(plan), "deployment name must not be empty");
}

TEST(DorvadAdmission, Networks) {
  using Edit = void (*)(NewDorvadDeployment&);
  // Gives the plan a second network and moves the peer addresses to 10.1.0.n. Control addresses
  // stay at 10.0.0.n, so the two sets start out disjoint.
  const auto dual = [](NewDorvadDeployment& p) {
    p.storage_network = DorvadDeploymentNetwork{.nic_tag = "storage", .netmask = "255.255.0.0"};
    for (auto& node : p.nodes) node.peer_ip = ip(fmt::format("10.1.0.{}", node.node_id));
  };
  // The table's lambdas convert to plain function pointers, which requires that they capture
  // nothing. A static variable can be used without a capture, and the unary plus yields the
  // pointer type to declare it with.
  static decltype(+dual) make_dual = dual;
  const struct {
    Edit edit;
    std::string verdict;
  } cases[] = {
      {[](auto& p) { p.control_network.nic_tag = " "; },
       "control network nic tag must not be empty"},
      {[](auto& p) { p.control_network.nic_tag = "ad-min"; },
       "control network nic tag must contain only ASCII letters, digits, or underscores"},
      {[](auto& p) { p.control_network.vlan_id = 4094; }, "<accepted>"},
      {[](auto& p) { p.control_network.vlan_id = 4095; },
       "control network VLAN ID must be 0 (untagged) or in the range 1..=4094"},
      {[](auto& p) { p.control_network.netmask = "24"; }, "control network netmask must be IPv4"},
      {[](auto& p) { p.control_network.netmask = "255.0.255.0"; },
       "control network netmask must be contiguous"},
      {[](auto& p) { p.control_network.netmask = "0.0.0.0"; }, "<accepted>"},
      {[](auto& p) { p.control_network.netmask = "255.255.255.255"; }, "<accepted>"},
      {[](auto& p) { p.control_network.resolvers.clear(); },
       "control network must include at least one resolver"},
      {[](auto& p) { make_dual(p); }, "<accepted>"},
      {[](auto& p) {
         // Starting from the dual layout, which is accepted by itself in the row above, leaves the
         // mask as the one fault.
         make_dual(p);
         p.storage_network->netmask = "255.255.0.255";
       },
       "storage network netmask must be contiguous"},
      {[](auto& p) {
         make_dual(p);
         // "admin" is the tag the fixture gives the control network.
         p.storage_network->nic_tag = "admin";
       },
       "dual-network control and storage nic tags must differ"},
      {[](auto& p) {
         make_dual(p);
         p.storage_network->gateway = ip("10.1.0.1");
       },
       "dual-network storage network must not declare a gateway; the control network owns the "
       "default route"},
      {[](auto& p) {
         make_dual(p);
         p.storage_network->resolvers = {ip("10.1.0.53")};
       },
       "dual-network storage network must not declare resolvers; zone DNS uses the control "
       "network"},
      {[](auto& p) { p.nodes[1].peer_ip = ip("10.1.0.2"); },
       "single-network node control and peer IPs must match"},
      {[](auto& p) {
         make_dual(p);
         p.nodes[2].peer_ip = p.nodes[2].control_ip;
       },
       "dual-network node control and peer IPs must differ"},
      {[](auto& p) {
         make_dual(p);
         p.nodes[1].peer_ip = p.nodes[0].control_ip;
       },
       "dual-network control and peer address sets must not overlap"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // A fresh plan for each row keeps one edit from leaking into the next; the index in the
    // message tells which row failed.
    auto plan = request();
    cases[i].edit(plan);
    EXPECT_EQ(admitted(plan), cases[i].verdict) << i;
  }
}

// The rules on the node list as a whole: order, identity, compute node, rack and address. A nil
// compute node gets the same text as a repeated one, and an empty rack the same text as one with a
// forbidden character.
TEST(DorvadAdmission, Nodes) {
  using Edit = void (*)(NewDorvadDeployment&);
  const struct {
    Edit edit;
    std::string verdict;
  } cases[] = {
      {[](auto& p) { std::swap(p.nodes[1], p.nodes[2]); },
       "nodes must be sorted by strictly increasing node ID"},
      {[](auto& p) {
         // The zero ID and the bad rack are both faults; the ID must win.
         p.nodes[0].node_id = 0;
         p.nodes[0].rack = "bad rack";
       },
       "node IDs must be unique and non-zero"},
      {[](auto& p) { p.nodes[1].cn_uuid = p.nodes[0].cn_uuid; },
       "nodes must target distinct compute nodes"},
      {[](auto& p) { p.nodes[1].cn_uuid = Uuid{}; }, "nodes must target distinct compute nodes"},
      {[](auto& p) { p.nodes[1].rack = "Rack-1.a_b"; }, "<accepted>"},
      {[](auto& p) { p.nodes[1].rack = "rack 1"; },
       "node racks must contain only ASCII letters, digits, '.', '_', or '-'"},
      {[](auto& p) { p.nodes[1].rack = ""; },
       "node racks must contain only ASCII letters, digits, '.', '_', or '-'"},
      {[](auto& p) { p.nodes[1].rack = p.nodes[0].rack; }, "node racks must be unique"},
      {[](auto& p) { p.nodes[1].control_ip = p.nodes[1].peer_ip = p.nodes[0].control_ip; },
       "node control IPs must be unique"},
  };
  // The plan is single-network, so the row that repeats a control address changes the peer address
  // with it. Otherwise the rule that the two must match would also be broken.
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto plan = request();
    cases[i].edit(plan);
    EXPECT_EQ(admitted(plan), cases[i].verdict) << i;
  }
}

TEST(DorvadAdmission, S3Endpoints) {
  const struct {
    std::string endpoint;
    bool insecure;
    std::string verdict;
  } cases[] = {
      {"https://s3.lab.example/a/path", false, "<accepted>"},
      {"s3.lab.example", false, "Dorvad S3 endpoint must be an absolute URL"},
      {"http://10.1.2.3", true, "<accepted>"},
      {"http://10.1.2.3", false,
       "Dorvad S3 endpoint must use HTTPS unless allow_insecure_s3_endpoint=true"},
      {"ftp://10.1.2.3", true,
       "Dorvad S3 endpoint must use HTTPS unless allow_insecure_s3_endpoint=true"},
      {"http://172.31.0.1:9000", true, "<accepted>"},
      {"http://192.168.4.4", true, "<accepted>"},
      {"http://172.32.0.1", true,
       "insecure Dorvad S3 endpoint must use a private IPv4 address or a declared Dorvad peer IP "
       "on port 7443"},
      {"http://s3.lab.example", true,
       "insecure Dorvad S3 endpoint must use an IPv4 address, not DNS"},
      {"http://203.0.113.2:7443", true, "<accepted>"},
      {"http://203.0.113.2:7444", true,
       "insecure Dorvad S3 endpoint must use a private IPv4 address or a declared Dorvad peer IP "
       "on port 7443"},
      {"http://203.0.113.9:7443", true,
       "insecure Dorvad S3 endpoint must use a private IPv4 address or a declared Dorvad peer IP "
       "on port 7443"},
  };
  auto nodes = request().nodes;
  nodes[1].peer_ip = ip("203.0.113.2");
  for (const auto& [endpoint, insecure, verdict] : cases) {
    EXPECT_EQ(refusal(validate_dorvad_s3_endpoint(endpoint, insecure, nodes)), verdict) << endpoint;
  }

  const std::string origin =
      "public S3 endpoint must be an HTTPS origin without credentials, path, query, or fragment";
  // A bare trailing slash still counts as an origin, while any further path does not. This check
  // takes no insecure flag, so plain HTTP is refused outright.
  const std::pair<std::string, std::string> public_cases[] = {
      {"https://s3.example:8443", "<accepted>"},
      {"https://s3.example/", "<accepted>"},
      {"http://s3.example", "public S3 endpoint must use HTTPS"},
      {"https://s3.example/bucket", origin},
      {"https://user@s3.example", origin},
      {"https://s3.example/?a=b", origin},
      {"https://s3.example/#f", origin},
  };
  for (const auto& [endpoint, verdict] : public_cases) {
    EXPECT_EQ(refusal(validate_public_s3_endpoint(endpoint)), verdict) << endpoint;
  }
  // Only the start is compared, which leaves the wording of the parse error free.
  EXPECT_TRUE(refusal(validate_public_s3_endpoint("not a url"))
                  .starts_with("invalid public S3 endpoint: "));
}

TEST(DorvadDeployment, CreationNodeIdsAndPlacements) {
  auto plan = request();
  plan.allow_below_policy = true;
  const auto d = DorvadDeployment::create(id(9), plan, secrets(), "hash-1", T0);
  EXPECT_EQ(d.state, DorvadDeploymentState::Planned);
  EXPECT_EQ(d.state_changed_at, T0);
  // The opt-in belongs to the request; it must not appear in the stored record.
  EXPECT_EQ(record::to_json(d).find("allow_below_policy"), std::string::npos);
  EXPECT_EQ(d.next_node_id().take(), 4u);

  // Numbering continues from the highest ID and leaves gaps alone: 1, 2 and 5 give 6, not 3. An
  // empty list starts at 1, because 0 is not a valid node ID.
  auto gaps = d;
  gaps.nodes = {member(1), member(2), member(5)};
  EXPECT_EQ(gaps.next_node_id().take(), 6u);
  gaps.nodes.clear();
  EXPECT_EQ(gaps.next_node_id().take(), 1u);
  // At the top of the 32-bit range the next ID must be a conflict rather than a wrap to 0.
  gaps.nodes = {member(1)};
  gaps.nodes[0].node_id = UINT32_MAX;
  EXPECT_EQ(gaps.next_node_id().error().message(), "conflict: Dorvad node ID space is exhausted");

  // Zone and job IDs are gained during provisioning and are not part of what was declared, so they
  // do not count as a difference. The admin port does.
  EXPECT_TRUE(member(2).same_declared_placement(provisioned(2)));
  auto moved = member(2);
  moved.admin_port = 7102;
  EXPECT_FALSE(member(2).same_declared_placement(moved));

  EXPECT_EQ(record::from_json<DorvadApplyDisposition>(R"("reconfiguration_observed")").take(),
            DorvadApplyDisposition::ReconfigurationObserved);
  // A name this reader does not know becomes `Unknown` instead of failing the read. Matching is
  // case-sensitive, so "Created" is also unknown.
  for (const auto* text : {R"("added_later")", R"("Created")"}) {
    EXPECT_EQ(record::from_json<DorvadApplyDisposition>(text).take(),
              DorvadApplyDisposition::Unknown);
  }
}

TEST(DorvadUpdate, DataFormatsCandidatesAndReplacements) {
  // Readable versions run from `min_read` to `version`, both included: here 2 and 3, but not 1 or
  // 4. A `min_read` of 0 does not mean "from the start": {3, 0} refuses 2.
  const DorvadDataFormatContract contract{.version = 3, .min_read = 2};
  EXPECT_FALSE(contract.supports(1));
  EXPECT_TRUE(contract.supports(2) && contract.supports(3));
  EXPECT_FALSE(contract.supports(4));
  EXPECT_FALSE((DorvadDataFormatContract{3, 0}).supports(2));
  EXPECT_EQ(refusal((DorvadDataFormatContract{3, 4}).validate()),
            "Dorvad data-format min_read exceeds version");
  EXPECT_EQ(refusal((DorvadDataFormatContract{0, 0}).validate()),
            "Dorvad data-format versions must be non-zero");
  // The formats are zero here too, but the nil image is reported first.
  EXPECT_EQ(refusal(DorvadUpdateCandidate{.data_format = {0, 0}}.validate()),
            "Dorvad update image UUID must not be nil");

  auto d = active();
  // Captures `d` by reference, so the later edits to the deployment apply to the calls after them.
  // The base request reuses rack "r2", which is allowed because the member holding it is the one
  // being replaced.
  auto replace = [&](auto edit) {
    DorvadReplacementRequest r{.node_id = 2,
                               .cn_uuid = id(150),
                               .rack = "r2",
                               .control_ip = ip("10.0.0.50"),
                               .peer_ip = ip("10.0.0.50")};
    edit(r);
    return refusal(r.validate_against(d));
  };
  EXPECT_EQ(replace([](auto&) {}), "<accepted>");
  EXPECT_EQ(replace([](auto& r) { r.node_id = 0; }),
            "replacement target node ID is not an active member");
  EXPECT_EQ(replace([](auto& r) { r.node_id = 7; }),
            "replacement target node ID is not an active member");
  // The compute node being replaced still counts as live, so a node cannot be replaced onto
  // itself.
  EXPECT_EQ(replace([](auto& r) { r.cn_uuid = member(2).cn_uuid; }),
            "replacement CN must differ from every live member");
  EXPECT_EQ(replace([](auto& r) { r.peer_ip = ip("10.0.0.51"); }),
            "single-network replacement control and peer IPs must match");

  // From here the deployment is dual-network, with live peers at 10.1.0.n.
  d.storage_network = DorvadDeploymentNetwork{.nic_tag = "storage", .netmask = "255.255.0.0"};
  for (auto& node : d.nodes) node.peer_ip = ip(fmt::format("10.1.0.{}", node.node_id));
  EXPECT_EQ(replace([](auto& r) {
              r.control_ip = ip("10.1.0.2");
              r.peer_ip = ip("10.1.0.60");
            }),
            "dual-network replacement control and peer addresses must not overlap the opposite "
            "live address set");
  // The same unedited request was accepted on a single network.
  EXPECT_EQ(replace([](auto&) {}), "dual-network replacement control and peer IPs must differ");
  d.state = DorvadDeploymentState::Updating;
  EXPECT_EQ(replace([](auto&) {}), "Dorvad replacement requires an active deployment");
}

TEST(DorvadUpdate, FdbHaPolicyUpgradeAndEndpointChange) {
  auto d = active();
  auto plan = request();
  plan.require_fdb_ha = true;
  // The image stamp may change along with the policy, while the image UUID and the nodes may not.
  plan.image_stamp = "new-stamp";
  EXPECT_EQ(refusal(d.validate_fdb_ha_policy_upgrade(plan)), "<accepted>");
  plan.image_uuid = id(2);
  EXPECT_EQ(refusal(d.validate_fdb_ha_policy_upgrade(plan)),
            "image_uuid cannot change with the FDB HA policy");
  plan = request();
  plan.require_fdb_ha = true;
  plan.nodes[0].admin_port = 9;
  EXPECT_EQ(refusal(d.validate_fdb_ha_policy_upgrade(plan)),
            "nodes cannot change with the FDB HA policy");
  // The port goes back to its default so that the verdict can turn on the storage network.
  plan.nodes[0].admin_port = DORVAD_DEFAULT_ADMIN_PORT;
  plan.storage_network = DorvadDeploymentNetwork{.nic_tag = "s", .netmask = "255.0.0.0"};
  EXPECT_EQ(refusal(d.validate_fdb_ha_policy_upgrade(plan)),
            "storage_network cannot change with the FDB HA policy");

  // The first hash is the one the caller believes is current, the second the new one. The record
  // holds "hash-1", so "stale" means another change came in between.
  expect_refused(
      d, [](auto& x) { return x.apply_fdb_ha_policy_upgrade("stale", "hash-2", at(1)); },
      "Dorvad deployment plan changed concurrently");
  expect_refused(
      d, [](auto& x) { return x.apply_fdb_ha_policy_upgrade("hash-1", "  ", at(1)); },
      "FDB HA policy upgrade requires a distinct nonempty target plan hash");
  expect_refused(
      d, [](auto& x) { return x.apply_fdb_ha_policy_upgrade("hash-1", "hash-1", at(1)); },
      "FDB HA policy upgrade requires a distinct nonempty target plan hash");
  // The upgrade changes the flag, the hash and the update time, and the deployment stays active
  // throughout.
  ASSERT_TRUE(d.apply_fdb_ha_policy_upgrade("hash-1", "hash-2", at(1)));
  EXPECT_TRUE(d.require_fdb_ha);
  EXPECT_EQ(d.plan_hash, "hash-2");
  EXPECT_EQ(d.updated_at, at(1));
  EXPECT_EQ(d.state, DorvadDeploymentState::Active);
  EXPECT_EQ(refusal(d.validate_fdb_ha_policy_upgrade(plan)),
            "Dorvad FDB HA policy changes permit only false-to-true upgrades");
  // The current hash is right this time; the upgrade is still refused because it has already been
  // made.
  expect_refused(
      d, [](auto& x) { return x.apply_fdb_ha_policy_upgrade("hash-2", "hash-3", at(2)); },
      "Dorvad deployment already requires FDB HA");

  auto e = active();
  auto moved = request();
  // Allowing insecure endpoints does not permit going from HTTPS to HTTP on an active deployment.
  moved.s3_endpoint = "http://10.0.0.1";
  moved.allow_insecure_s3_endpoint = true;
  EXPECT_EQ(refusal(e.validate_s3_endpoint_transition(moved)),
            "an active Dorvad deployment cannot downgrade its S3 endpoint from HTTPS");
  // The URL is unchanged and only the flag flips, which is enough to count as an endpoint change.
  // The altered admin port is let through, unlike in the FDB HA upgrade, but a new region is not.
  moved = request();
  moved.allow_insecure_s3_endpoint = true;
  moved.nodes[2].admin_port = 7200;
  EXPECT_EQ(refusal(e.validate_s3_endpoint_transition(moved)), "<accepted>");
  moved.region = "eu-west-1";
  EXPECT_EQ(refusal(e.validate_s3_endpoint_transition(moved)),
            "only s3_endpoint and allow_insecure_s3_endpoint may change on re-apply");
  EXPECT_EQ(refusal(e.validate_s3_endpoint_transition(request())),
            "the S3 endpoint did not change");
  // The opposite direction, from HTTP to HTTPS, is accepted.
  e.s3_endpoint = "http://10.0.0.1";
  moved = request();
  EXPECT_EQ(refusal(e.validate_s3_endpoint_transition(moved)), "<accepted>");
  // Without a storage cluster ID the deployment is not registered, so being active is not enough.
  e.storage_cluster_id.reset();
  EXPECT_EQ(refusal(e.validate_s3_endpoint_transition(moved)),
            "S3 endpoint changes require an active, registered Dorvad deployment with no "
            "replacement in progress");
}

}  // namespace
}  // namespace corvel::store
