// The boot policy that setup answers project: the examples against their golden results, every
// refusal from a small document, and the rules that lay a projection over what is stored.
#include "corveld-store/compute/boot_projection.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "corvel-base/file.hpp"
#include "corvel-record/json.hpp"

namespace corvel::store {
namespace {

// A parse failure is non-fatal here and yields an empty Answers, so look for it first when a later
// comparison fails too.
config::Answers answers_of(std::string_view json) {
  auto answers = config::answers_from_text(json);
  EXPECT_TRUE(answers) << answers.error().message();
  return answers ? *answers : config::Answers{};
}

// Folds three outcomes into one comparable string: the joined error text, the projection as JSON,
// or "none" when the call succeeds without a projection. Hence the double dereference, first of
// the result and then of the optional inside it.
std::string projected(std::string_view json, const Uuid& excluded = {},
                      std::optional<std::string_view> dnsedge = std::nullopt) {
  auto projection = boot_policy_projection(answers_of(json), excluded, dnsedge);
  if (!projection) return projection.error().joined();
  return *projection ? record::to_json(**projection) : "none";
}

TEST(BootProjection, TheExamplesProjectAsRecorded) {
  for (const char* name : {"single-node", "multi-node"}) {
    const auto answers = read_file(Path(EXAMPLES) / name / "answers.json").value();
    const auto golden = Path(GOLDEN) / (std::string(name) + ".json");
    const auto got = projected(answers, Uuid{}, "10.64.0.53");
    // The temporary stream closes at the end of this statement, so the line below compares against
    // what was just written. With the variable set, changes show only as a diff of the golden
    // files.
    if (std::getenv("CORVEL_UPDATE_GOLDEN")) std::ofstream(golden) << got << "\n";
    // An unreadable golden file becomes "", which cannot equal text ending in a newline, so it
    // fails the test.
    EXPECT_EQ(got + "\n", read_file(golden).value_or("")) << name;
  }
}

/// An answers document whose admin network and nodes are given in parts.
std::string doc(std::string_view admin, std::string_view nodes = "[]",
                std::string_view networks = "", std::string_view rest = "") {
  // Doubled braces are fmt's escape for literal ones. `networks` and `rest` are pasted right
  // behind a closing brace and must bring their own leading comma: `,"resolvers":[]` as `rest`
  // lands beside "networks" inside "datacenter".
  return fmt::format(R"({{"datacenter":{{"networks":{{"admin":{{{}}}{}}}{}}},"nodes":{}}})", admin,
                     networks, rest, nodes);
}

// Enough to project on its own, so a case built on it is refused for what it adds.
constexpr std::string_view ADMIN =
    R"("cidr":"10.0.0.0/24","gateway":"10.0.0.1","cn_range":["10.0.0.10","10.0.0.20"])";

// A node without an id goes by its position, which is why messages below say nodes[0]. `extra`
// needs its own leading comma.
std::string node(std::string_view nics, std::string_view extra = "") {
  return fmt::format(R"([{{"nics":{{{}}}{}}}])", nics, extra);
}

TEST(BootProjection, EveryRefusalFromASmallDocument) {
  // Two cases set a storage link against this bond, one with members 03 and 02, one with 02 alone.
  // Both share a link with it without matching it, which is refused.
  const std::string bond_a =
      R"("admin":{"aggregate":{"members":["02:00:00:00:00:01","02:00:00:00:00:02"]}})";
  // The "none" rows are no refusals: without a cn_range there is nothing to project. The reversed
  // range has no cidr either but reports the order, so bounds are checked first. In the cn7 row
  // both bonds hold links 08 and 09, in opposite order, and count as the same; backup gives no
  // lacp and so stands for "active", which storage contradicts.
  const struct {
    // Owned strings, because doc() returns a temporary and a string_view would dangle once the
    // array was initialized.
    std::string answers, want;
  } cases[] = {
      {R"({"nodes":[]})", "none"},
      {doc(R"("cidr":"10.0.0.0/24")"), "none"},
      {doc(R"("cidr":"10.0.0.0/24","cn_range":["10.0.0.x","10.0.0.20"])"),
       "parsing admin.cn_range lower bound `10.0.0.x`: invalid IPv4 address syntax"},
      {doc(R"("cidr":"10.0.0.0/24","cn_range":["10.0.0.10"," 10.0.0.20"])"),
       "parsing admin.cn_range upper bound ` 10.0.0.20`: invalid IPv4 address syntax"},
      {doc(R"("cn_range":["10.0.0.20","10.0.0.10"])"),
       "admin.cn_range lower bound 10.0.0.20 is after upper bound 10.0.0.10"},
      {doc(R"("cn_range":["10.0.0.10","10.0.0.20"])"),
       "admin.cn_range is declared but the admin network has no cidr"},
      {doc(R"("cidr":"10.0.0.0/33","cn_range":["10.0.0.10","10.0.0.20"])"),
       "parse the admin network cidr: invalid IP address syntax"},
      {doc(R"("cidr":"10.0.0.0/24","gateway":"gw","cn_range":["10.0.0.10","10.0.0.20"])"),
       "parse admin gateway: invalid IPv4 address syntax"},
      {doc(ADMIN, "[]", "", R"(,"resolvers":["10.0.0.2","dns"])"),
       "parse answers resolver `dns`: invalid IPv4 address syntax"},
      {doc(ADMIN, node(R"("admin":{"aggregate":{"members":["02:00:00:00:00:01"],"lacp":"fast"}})")),
       "a declared bond uses a lacp mode this build does not recognize; update it or use active, "
       "passive, or off"},
      {doc(ADMIN,
           node(R"("admin":{"mac":"02:00:00:00:00:01"},"storage":{"mac":"02:00:00:00:00:09"})"),
           R"(,"storage":{"mtu":1499})"),
       R"(answers network "storage" mtu 1499 must be 1500-9000 to ride node nodes[0]'s nic tag)"},
      {doc(ADMIN, node(R"("admin":{"mac":"02:00:00:00:00:01"},"backup":{"aggregate":{"members":)"
                       R"(["02:00:00:00:00:08","02:00:00:00:00:09"]}},"storage":{"aggregate":)"
                       R"({"members":["02:00:00:00:00:09","02:00:00:00:00:08"],"lacp":"passive"}})",
                       R"(,"id":"cn7")")),
       R"(node cn7 declares nic "storage" on the same links as another bond but with lacp "passive" (expected "active"))"},
      {doc(ADMIN,
           node(
               bond_a +
               R"(,"storage":{"aggregate":{"members":["02:00:00:00:00:03","02:00:00:00:00:02"]}})")),
       R"(node nodes[0] nic "storage" member 02:00:00:00:00:02 overlaps another declared link without matching it — one link cannot join two bonds)"},
      {doc(ADMIN, node(bond_a + R"(,"storage":{"mac":"02:00:00:00:00:02"})")),
       R"(node nodes[0] nic "storage" mac 02:00:00:00:00:02 overlaps another declared link without matching it)"},
      {doc(ADMIN,
           node(R"("admin":{"mac":"02:00:00:00:00:01"})", R"(,"match":{"server_uuid":"kx"})")),
       R"(parse match.server_uuid "kx" for node nodes[0]: invalid character: found `k` at 0)"},
  };
  for (const auto& c : cases) EXPECT_EQ(projected(c.answers), c.want) << c.answers;
}

TEST(BootProjection, NodesTheirLinksAndTheirOrder) {
  // The first node spells this UUID in upper case and braces and is still left out, so parsed
  // values are compared, not text.
  const auto excluded = Uuid::parse("7d444840-9dc0-11d1-b245-5ffdce74fad2").value();
  // The second node has no admin nic, so its bad UUID causes no refusal. The third appears nowhere
  // in the result, the fourth is deferred as "sel", and the sixth repeats the fifth's admin MAC,
  // which allowlist_macs still holds once.
  const auto answers = doc(
      R"("cidr":"10.1.2.3/24","cn_range":["10.0.0.5","10.0.0.5"])",
      R"([{"match":{"server_uuid":"{7D444840-9DC0-11D1-B245-5FFDCE74FAD2}"},"nics":{"admin":{"mac":"02:00:00:00:00:99"}}},)"
      R"({"match":{"server_uuid":"bad"},"nics":{"storage":{"mac":"02:00:00:00:00:98"}}},)"
      R"({"nics":{"admin":{"select":{"pick":"first"}}}},)"
      R"({"id":"sel","nics":{"admin":{"aggregate":{"select":{"pick":"first"}}}}},)"
      R"({"hostname":"cn5","match":{"serial":"  S1  "},"nics":{"admin":{"mac":" AA-BB-CC-00-11-22"},)"
      R"("external":{"mac":"aa:bb:cc:00:11:22"},"zz":{"aggregate":{"members":["02:00:00:00:00:05","02:00:00:00:00:06"]}},)"
      R"("yy":{"aggregate":{"members":["02:00:00:00:00:03","02:00:00:00:00:04"],"lacp":"off"}},)"
      R"("mgmt":{"select":{"pick":"first"}},"nfs":{"mac":"02:00:00:00:00:07"},"nfs2":{"mac":"02:00:00:00:00:07"}}},)"
      R"({"nics":{"admin":{"mac":"aa:bb:cc:00:11:22"}},"match":{"serial":"   "}}])",
      R"(,"external":{"mtu":9000})",
      R"(,"dns":{"domain":" dc.example "},"resolvers":["10.0.0.2","10.0.0.3","10.0.0.2"])");
  EXPECT_EQ(
      projected(answers, excluded, "10.0.0.3"),
      R"({"resolvers":["10.0.0.3","10.0.0.2"],"allowlist_macs":["aa:bb:cc:00:11:22"],)"
      R"("declared_nodes":[{"member_macs":["aa:bb:cc:00:11:22"],"lacp_mode":"off",)"
      R"("aggr_name":"aggr0","hostname":"cn5","match_serial":"S1",)"
      R"("nic_tags":[{"tag":"external","mtu":9000}],"extra_aggrs":[{"aggr_name":"aggr1",)"
      R"("lacp_mode":"off","member_macs":["02:00:00:00:00:03","02:00:00:00:00:04"],)"
      R"("nic_tags":[{"tag":"yy"}]},{"aggr_name":"aggr2","lacp_mode":"active",)"
      R"("member_macs":["02:00:00:00:00:05","02:00:00:00:00:06"],"nic_tags":[{"tag":"zz"}]}],)"
      R"("extra_nics":[{"mac":"02:00:00:00:00:07","nic_tags":[{"tag":"nfs"},{"tag":"nfs2"}]}]},)"
      R"({"member_macs":["aa:bb:cc:00:11:22"],"lacp_mode":"off","aggr_name":"aggr0"}],)"
      R"("deferred_nodes":["sel"],"deferred_links":["nodes[4]:mgmt"],"dns_domain":" dc.example ",)"
      R"("provision_start_ipv4":"10.0.0.5","provision_end_ipv4":"10.0.0.5","gateway":null,)"
      R"("ipv4_block":"10.1.2.3/24"})");
}

// Member order does not tell bonds apart: 09,08 and 08,09 become one sorted aggregate with both
// tags, backup first by name. Numbering starts at aggr1 because aggr0 is the admin link's.
TEST(BootProjection, TwoNetworksOnOneBondShareIt) {
  const auto answers =
      doc(ADMIN, node(R"("admin":{"mac":"02:00:00:00:00:01"},"storage":{"aggregate":{"members":)"
                      R"(["02:00:00:00:00:09","02:00:00:00:00:08"]}},"backup":{"aggregate":)"
                      R"({"members":["02:00:00:00:00:08","02:00:00:00:00:09"]}})"));
  const auto projection = boot_policy_projection(answers_of(answers), Uuid{}, std::nullopt);
  const auto& aggrs = (*projection)->declared_nodes.at(0).extra_aggrs;
  EXPECT_EQ(record::to_json(aggrs),
            R"([{"aggr_name":"aggr1","lacp_mode":"active","member_macs":["02:00:00:00:00:08",)"
            R"("02:00:00:00:00:09"],"nic_tags":[{"tag":"backup"},{"tag":"storage"}]}])");
}

TEST(BootProjection, AnswersUuidFaults) {
  // The fifth text has the full 36 characters with one hyphen moved, so only the group check can
  // catch it. The 46 letters are valid hex, one more than the 45 characters of the urn:uuid: form
  // accepted below.
  const struct {
    std::string text, want;
  } cases[] = {
      {"", "invalid length: found 0"},
      {" 7d444840-9dc0-11d1-b245-5ffdce74fad2", "invalid character: found ` ` at 0"},
      {"7d444840", "invalid length: found 8"},
      {"7d444840-9dc0-11d1", "invalid group count: expected 5, found 3"},
      {"7d44484-09dc0-11d1-b245-5ffdce74fad2",
       "invalid group length in group 0: expected 8, found 7"},
      {std::string(46, 'a'), "invalid length: found 46"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_answers_uuid(c.text).error().message(), c.want);
  EXPECT_TRUE(read_answers_uuid("urn:uuid:7d444840-9dc0-11d1-b245-5ffdce74fad2"));
}

TEST(BootProjection, SmallRules) {
  // Canonicalizing trims, lowercases and turns hyphens into colons but does not validate: text
  // that is no MAC comes back changed, not refused.
  EXPECT_EQ(canonicalize_answers_mac("\tAA-BB-CC-DD-EE-FF "), "aa:bb:cc:dd:ee:ff");
  EXPECT_EQ(canonicalize_answers_mac("  "), "");
  EXPECT_EQ(canonicalize_answers_mac("Not-A-Mac"), "not:a:mac");

  auto range = parse_ipv4_range({"10.0.0.7", "10.0.0.7"}, "admin.infra_range");
  EXPECT_EQ(range->first, range->second);
  EXPECT_EQ(parse_ipv4_range({"10.0.0.20", "10.0.0.10"}, "admin.infra_range").error().message(),
            "admin.infra_range lower bound 10.0.0.20 is after upper bound 10.0.0.10");

  const config::PiSelection vesprix{};
  EXPECT_TRUE(require_boot_tarball(vesprix, {.stamp = "s", .boot_url = "https://x/boot.tgz"}));
  // Without a boot_url the refusal names the directory of platform_url, here a/b/. The next call's
  // name has no slash to cut at, so it is shown whole with one appended.
  EXPECT_EQ(require_boot_tarball(vesprix, {.stamp = "s", .platform_url = "a/b/platform.tgz"})
                .error()
                .message(),
            "booter.pi Vesprix (stamp s) resolved no boot-*.tgz under a/b/ — the artifact tree "
            "this source consults publishes no loader for that stamp");
  EXPECT_EQ(require_boot_tarball({.source = config::PiSourceName::ZezevudoRedad},
                                 {.stamp = "s", .platform_url = "platform.tgz"})
                .error()
                .message(),
            "booter.pi ZezevudoRedad (stamp s) resolved no boot-*.tgz under platform.tgz/ — the "
            "artifact tree this source consults publishes no loader for that stamp");
  EXPECT_EQ(lacp_wire_mode(config::LacpMode::Passive).value(), "passive");
}

TEST(DesiredBootPolicy, LaysTheProjectionAndTheImageOver) {
  // Stamp A is stored twice, so staging it again shows that both old entries go and the new one is
  // appended last, giving B then A.
  BootPolicy current{.auto_enroll = false,
                     .allowlist = {AllowEntry::ServiceTag{"ABC"}},
                     .declared_nodes = {{.member_macs = {"02:00:00:00:00:01"}}},
                     .enrollment_kernel_args = {"-v"},
                     .pi_staging = {{.stamp = "A"}, {.stamp = "B"}, {.stamp = "A"}}};
  // A projection with neither MACs nor nodes leaves the stored allowlist and nodes alone, yet
  // still lays down the admin network.
  BootPolicyProjection empty{.ipv4_block = Cidr::parse("10.0.0.0/24").value()};
  auto desired =
      desired_boot_policy(current, empty, PiStageRequest{.stamp = "A", .platform_url = "u"});
  EXPECT_TRUE(desired.admin_network);
  EXPECT_EQ(desired.allowlist, current.allowlist);
  EXPECT_EQ(desired.declared_nodes, current.declared_nodes);
  EXPECT_EQ(record::to_json(desired.pi_staging),
            R"([{"stamp":"B","platform_url":"","platform_sha256":null,"boot_url":null,)"
            R"("boot_sha256":null},{"stamp":"A","platform_url":"u","platform_sha256":null,)"
            R"("boot_url":null,"boot_sha256":null}])");
  EXPECT_EQ(desired.enrollment_pi, "A");
  EXPECT_FALSE(desired.auto_enroll);

  // One projected MAC replaces the stored allowlist entirely: service tag ABC is gone, not merged.
  empty.allowlist_macs = {"02:00:00:00:00:05"};
  desired = desired_boot_policy(current, empty, std::nullopt);
  EXPECT_EQ(record::to_json(desired.allowlist),
            R"([{"kind":"mac_prefix","value":"02:00:00:00:00:05"}])");
  EXPECT_EQ(desired_boot_policy(current, std::nullopt, std::nullopt), current);
}

TEST(DeclaredAdminAddresses, OnlyReadableAnswersCount) {
  for (std::string_view json : {R"("text")", "3", "null", R"({"nodes":7})"}) {
    EXPECT_TRUE(declared_admin_addresses(record::from_json(json).value()).empty()) << json;
  }
  const auto answers = record::from_json(
      R"({"nodes":[{"addresses":{"admin":"10.0.0.5"}},{"addresses":{"admin":"10.0.0.300"}},)"
      R"({"addresses":{"admin":"10.0.0.5"}},{"addresses":{"external":"10.9.0.1"}}]})");
  EXPECT_EQ(record::to_json(declared_admin_addresses(*answers)), R"(["10.0.0.5","10.0.0.5"])");
}

TEST(DeclaredNetworkingDrift, OnlyWhatTheDeclarationSays) {
  const NetworkingSpec current{.netmask = Ipv4Addr::parse("255.255.255.0").value(),
                               .hostname = "old",
                               .extra_nic_tags = {{.tag = "a"}, {.tag = "b"}}};
  // No hostname is declared, which means no opinion on it: the stored "old" is not drift.
  DeclaredBootNode single{.member_macs = {"02:00:00:00:00:01"},
                          .nic_tags = {{.tag = "a"}, {.tag = "b"}}};
  EXPECT_EQ(declared_networking_drift(single, current).value(), std::nullopt);

  // A single declared MAC does speak about bonding: a stored aggregation is drift, and the
  // returned spec has it cleared.
  auto bonded = current;
  bonded.aggregation = CnAggregation{.name = "aggr0"};
  EXPECT_FALSE(declared_networking_drift(single, bonded).value()->aggregation);

  auto reordered = single;
  reordered.nic_tags = {{.tag = "b"}, {.tag = "a"}};
  EXPECT_TRUE(declared_networking_drift(reordered, current).value());

  auto named = single;
  named.hostname = "new";
  auto drift = declared_networking_drift(named, current).value();
  // ASSERT, because the next lines dereference the optional. The drift is a whole spec, not a
  // patch: the new hostname beside the stored netmask.
  ASSERT_TRUE(drift);
  EXPECT_EQ(drift->hostname, "new");
  EXPECT_EQ(drift->netmask, current.netmask);
}

}  // namespace
}  // namespace corvel::store
