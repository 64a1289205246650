// The pure parts of the resources: command lines, listings and the shared presence planner.
#include <gmock/gmock.h>

#include "host-resources/resources/agentbundle.hpp"
#include "host-resources/resources/bootblocks.hpp"
#include "host-resources/resources/dladm.hpp"
#include "host-resources/resources/nictag.hpp"
#include "host-resources/resources/pelvo.hpp"
#include "host-resources/resources/presence.hpp"
#include "host-resources/resources/route.hpp"
#include "host-resources/resources/smf.hpp"
#include "host-resources/resources/zfs.hpp"

namespace host_resources::resources {
namespace {

using change::Change;
using change::ChangeKind;
using ::testing::ElementsAre;
using Lines = std::vector<std::vector<std::string>>;

ZpoolVdev mirror(std::string a, std::string b) {
  return {"mirror", {std::move(a), std::move(b)}};
}

TEST(Zpool, CreateCommands) {
  // One spec and the argument lists expected for it, one list for each zpool call and without the
  // tool's name.
  struct Row {
    ZpoolSpec spec;
    Lines lines;
  };
  const Properties compression = {{"compression", "on"}};
  // A bootable pool gets -B and is created with its first vdev, and each further mirror follows in
  // an add of its own: three mirrors make one create and two adds. A pool that is not bootable
  // takes its vdevs and spares in a single create. A stripe has no keyword in zpool's syntax, so
  // its disks follow the pool name directly.
  const std::vector<Row> rows = {
      {{"zones", {mirror("d1", "d2"), mirror("d3", "d4")}, {}, compression, true},
       {{"create", "-f", "-B", "-O", "compression=on", "zones", "mirror", "d1", "d2"},
        {"add", "-f", "zones", "mirror", "d3", "d4"}}},
      {{"zones", {mirror("d1", "d2"), mirror("d3", "d4")}, {"d5"}, compression, false},
       {{"create", "-f", "-O", "compression=on", "zones", "mirror", "d1", "d2", "mirror", "d3",
         "d4", "spare", "d5"}}},
      {{"zones", {{"raidz2", {"a", "b", "c", "d"}}}, {}, {}, true},
       {{"create", "-f", "-B", "zones", "raidz2", "a", "b", "c", "d"}}},
      {{"boot", {{"stripe", {"c1"}}}, {}, {}, true}, {{"create", "-f", "-B", "boot", "c1"}}},
      {{"zones", {mirror("a", "b"), mirror("c", "d"), mirror("e", "f")}, {}, {}, true},
       {{"create", "-f", "-B", "zones", "mirror", "a", "b"},
        {"add", "-f", "zones", "mirror", "c", "d"},
        {"add", "-f", "zones", "mirror", "e", "f"}}},
      {{"data", {{"stripe", {"a", "b"}}}, {}, {}, false}, {{"create", "-f", "data", "a", "b"}}},
  };
  // Order counts too: the create has to come before the adds.
  for (const auto& row : rows) EXPECT_EQ(zpool_create_commands(row.spec).value(), row.lines);
}

TEST(Zpool, RefusesLayoutsThatCannotBeBuilt) {
  // A two-disk stripe falls under this as well, since each of its disks is a top-level vdev, while
  // the one-disk stripe in the test above is accepted.
  const std::string bootable =
      "bootable pool zones must be one top-level vdev or only mirrors, without spares";
  // Kinds are matched exactly and with case, so raidz without its parity digit and Mirror with a
  // capital are unknown. Empty pools and empty vdevs are refused here, before zpool is run.
  const std::vector<std::pair<ZpoolSpec, std::string>> rows = {
      {{"zones", {}, {}, {}, false}, "pool zones has no vdevs"},
      {{"zones", {mirror("a", "b"), {"raidz1", {"c", "d", "e"}}}, {}, {}, true}, bootable},
      {{"zones", {{"stripe", {"a", "b"}}}, {}, {}, true}, bootable},
      {{"zones", {mirror("a", "b")}, {"s"}, {}, true}, bootable},
      {{"zones", {{"raidz", {"a"}}}, {}, {}, false},
       "pool zones has a vdev of unknown kind \"raidz\""},
      {{"zones", {{"Mirror", {"a"}}}, {}, {}, false},
       "pool zones has a vdev of unknown kind \"Mirror\""},
      {{"zones", {{"mirror", {}}}, {}, {}, false}, "a mirror vdev of pool zones has no devices"},
  };
  for (const auto& [spec, message] : rows)
    EXPECT_EQ(zpool_create_commands(spec).error().joined(), message);
}

TEST(Zfs, CreateArgs) {
  // Properties become -o pairs, and the dataset's name comes last.
  EXPECT_THAT(zfs_create_args({"zones/opt", std::nullopt, {{"compression", "on"}}}),
              ElementsAre("create", "-o", "compression=on", "zones/opt"));
  // The volume's size is given in MiB, hence 4096m, and its block size in bytes.
  EXPECT_THAT(zfs_create_args({"zones/dump", VolumeSpec{4096, 8192}, {}}),
              ElementsAre("create", "-V", "4096m", "-b", "8192", "zones/dump"));
}

TEST(Bundle, ClassifiesListings) {
  // A self-contained bundle lies wholly under its own name, a legacy one under opt/corvel/agent,
  // with or without a leading ./ in the listing. Blank lines and a trailing carriage return are
  // ignored. The entry ..hidden is an ordinary name, because only a whole component of two dots
  // climbs out of the tree.
  const std::vector<std::tuple<std::string, std::string, BundleLayout>> layouts = {
      {"agent", "agent/\nagent/bin/agent\n", BundleLayout::SelfContained},
      {"agent", "./\n./opt/\n./opt/corvel/agent/bin/agent\n", BundleLayout::Legacy},
      {"agent", "opt/corvel/agent/x\r\n\n   \n", BundleLayout::Legacy},
      {"opt", "opt/x\n", BundleLayout::SelfContained},  // both rules hold: self-contained wins
      {"agent", "agent/..hidden\n", BundleLayout::SelfContained},
  };
  for (const auto& [name, listing, layout] : layouts)
    EXPECT_EQ(classify_bundle(name, listing).value(), layout) << listing;

  // A listing of blank lines counts as empty. The name has to match up to the slash, so agent2/x
  // is not under agent, and ./opt by itself is not enough for the legacy layout.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"\n\n", "agent bundle tarball has no entries"},
      {"agent/../etc/passwd\n",
       "agent bundle entry escapes its tree with `..`: agent/../etc/passwd"},
      {"..\n", "agent bundle entry escapes its tree with `..`: .."},
      {"/etc/passwd\n", "agent bundle entry has an absolute path: /etc/passwd"},
      {"agent/x\nagent2/x\n",
       "agent bundle agent has an unrecognized layout: entries are neither all under `agent/` "
       "(self-contained) nor all `./`-rooted (legacy)"},
      {"./opt\n",
       "agent bundle agent has an unrecognized layout: entries are neither all under "
       "`agent/` (self-contained) nor all `./`-rooted (legacy)"},
  };
  for (const auto& [listing, message] : refused)
    EXPECT_EQ(classify_bundle("agent", listing).error().joined(), message);
}

TEST(Bundle, RefusesNamesThatAreNotOneFolder) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the NUL inside the last name. As a plain C string it would end after the a
  // and look like a good name.
  for (const auto name : {""sv, "."sv, ".."sv, "a/b"sv, "a\0b"sv})
    EXPECT_FALSE(check_component_name("agent", name)) << name;
  EXPECT_TRUE(check_component_name("agent", "metrics-agent"));
}

TEST(Presence, PlansByTeardownAndExistence) {
  struct Row {
    bool teardown, exists;
    Change change;
    std::string ran;
  };
  // The four cases of teardown and existence. Both noops run nothing but differ in their field:
  // exists when setup finds the thing there, absent when teardown finds it gone.
  const std::vector<Row> rows = {
      {false, false, Change::create("exists", "x"), "create"},
      {false, true, Change::noop("exists", "x"), ""},
      {true, true, Change::remove("exists", "x"), "delete"},
      {true, false, Change::noop("absent", "x"), ""},
  };
  for (const auto& row : rows) {
    // Planned both ways, because the change must read the same whether or not it is carried out;
    // only the callback depends on apply.
    for (const bool apply : {false, true}) {
      // Stays empty unless one of the callbacks runs, and names the last one that did.
      std::string ran;
      const auto sets = presence_plan(
                            ChangeSet::for_resource("vnic", "x", row.teardown), row.teardown, apply,
                            "x", row.exists,
                            [&]() -> Result<> {
                              ran = "create";
                              return {};
                            },
                            [&]() -> Result<> {
                              ran = "delete";
                              return {};
                            })
                            .value();
      // Fatal, since the next line takes the first set.
      ASSERT_EQ(sets.size(), 1);
      const auto& change = sets[0].changes.at(0);
      EXPECT_EQ(std::tie(change.field, change.before, change.after, change.kind),
                std::tie(row.change.field, row.change.before, row.change.after, row.change.kind));
      EXPECT_EQ(ran, apply ? row.ran : "");
    }
  }
  // Serves as both callbacks; with no teardown and nothing existing it is the create that runs.
  // Its error comes out unchanged, with no context added.
  const auto failing = [] { return Result<>(corvel::fail("dladm broke")); };
  EXPECT_EQ(presence_plan(ChangeSet::for_resource("vnic", "x", false), false, true, "x", false,
                          failing, failing)
                .error()
                .joined(),
            "dladm broke");
}

TEST(Network, ToolListingsAndArguments) {
  // Takes the second word of each line whose first word is default, however many spaces lie
  // between. The headers, the network route and the default line without a gateway give nothing.
  EXPECT_THAT(default_gateways("Routing Table: IPv4\n  Destination  Gateway\n"
                               "default 10.0.0.1 UG 3 1234 e0\ndefault\n"
                               "10.0.0.0 10.0.0.5 U 1 0 e0\ndefault   10.0.1.1  UG\n"),
              ElementsAre("10.0.0.1", "10.0.1.1"));
  // Lines without a colon are skipped and outer spaces are trimmed, so e3 counts as in sync. The
  // text after the colon must be exactly yes: the space in "e2: yes" makes it false.
  EXPECT_THAT(parse_port_sync("e0:yes\ne1:no\n\nPORT SYNC\ne2: yes\n e3:yes \n"),
              ElementsAre(std::pair("e0", true), std::pair("e1", false), std::pair("e2", false),
                          std::pair("e3", true)));
  // Each port gets its own -l, in the order given, and the aggregation's name ends the line.
  EXPECT_THAT(aggr_create_args("aggr0", "active", {"e0", "e1"}),
              ElementsAre("create-aggr", "-t", "-L", "active", "-l", "e0", "-l", "e1", "aggr0"));
  // A MAC address passes through as written, single digits included, and without an MTU there is
  // no -p.
  EXPECT_THAT(nictag_add_phys_args("admin", "00:1:2:3:4:5", std::nullopt),
              ElementsAre("add", "admin", "00:1:2:3:4:5"));
  EXPECT_THAT(nictag_add_phys_args("admin", "e0", 9000),
              ElementsAre("add", "-p", "mtu=9000", "admin", "e0"));
}

TEST(Bootblocks, ArgumentsKeepOneSlashAfterTheBootFolder) {
  // However many slashes end the folder, the -b argument keeps one and the file paths get one.
  for (const auto* dir : {"/platform/boot", "/platform/boot/", "/platform/boot//"})
    EXPECT_THAT(installboot_args(dir, "c1t0d0"),
                ElementsAre("-F", "-m", "-b", "/platform/boot/", "/platform/boot/pmbr",
                            "/platform/boot/gptzfsboot", "/dev/rdsk/c1t0d0s1"));
  // Here the slash is the whole path: trimming it must not leave an empty folder, nor joining
  // produce //pmbr.
  EXPECT_THAT(installboot_args("/", "c1"),
              ElementsAre("-F", "-m", "-b", "/", "/pmbr", "/gptzfsboot", "/dev/rdsk/c1s1"));
  // The file system for the EFI partition goes on slice 0, while installboot above writes to slice
  // 1 of the same disk.
  EXPECT_THAT(esp_mkfs_args("c1"), ElementsAre("-F", "pcfs", "-o", "fat=32", "/dev/rdsk/c1s0"));
}

TEST(Smf, ReadsTheFirstWordOfTheFirstLine) {
  // SMF marks a state in transition with an asterisk; it is split off into the flag so that the
  // state still compares equal to online.
  EXPECT_EQ(svc_state("online*\n"), (SvcState{"online", true}));
  // The second line says online, but the first one decides.
  EXPECT_EQ(svc_state("degraded  svc:/x\r\nonline\n"), (SvcState{"degraded", false}));
  EXPECT_EQ(svc_state(""), std::nullopt);
  // An empty first line means no state at all; the search does not go on to the next line.
  EXPECT_EQ(svc_state("\nonline\n"), std::nullopt);
}

TEST(Image, FindsTheImagesOfTheZonesTornDownBefore) {
  // Builds the set a torn-down zone leaves behind, with its images as noop changes.
  const auto zone = [](std::string alias, std::vector<std::string> images) {
    auto set = ChangeSet::for_resource("zone", alias, true);
    for (auto& image : images) set.push(Change::noop("image_uuid", std::move(image)));
    return set;
  };
  const std::string a = "00000000-0000-4000-8000-00000000000a";
  const std::string b = "00000000-0000-4000-8000-00000000000b";
  // The order matters: the file's set comes last, and web2 lies between it and web. The text that
  // is no uuid has to be skipped without failing the rest.
  const std::vector prior = {zone("web", {b}), zone("web2", {a, "not-a-uuid"}),
                             ChangeSet::for_resource("file", "/etc/x", true)};
  const auto texts = [](const std::set<Uuid>& uuids) {
    std::vector<std::string> out;
    for (const auto& uuid : uuids) out.push_back(uuid.to_string());
    return out;
  };

  // Alone, an image resource reads only the set right before it, which here is no zone's.
  EXPECT_THAT(texts(image_uuids_from_prior(prior, {})), ElementsAre());
  // Cut to two sets, the last one is web2's, so its image a is found and web's image b is not.
  EXPECT_THAT(texts(image_uuids_from_prior(std::span(prior).first(2), {})), ElementsAre(a));
  EXPECT_THAT(texts(image_uuids_from_prior({}, {})), ElementsAre());
  // Named zones count wherever they lie, exactly by alias, each image once.
  EXPECT_THAT(texts(image_uuids_from_prior(prior, {"web"})), ElementsAre(b));
  // The result is a sorted set, so a comes before b although the set holding b comes first in the
  // prior sets.
  EXPECT_THAT(texts(image_uuids_from_prior(prior, {"web2", "web"})), ElementsAre(a, b));
  const std::vector twice = {zone("x", {a}), zone("y", {a})};
  EXPECT_THAT(texts(image_uuids_from_prior(twice, {"x", "y"})), ElementsAre(a));
}

}  // namespace
}  // namespace host_resources::resources
