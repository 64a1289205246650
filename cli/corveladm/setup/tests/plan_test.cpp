/*
 * Checks how flags, a TOML profile and what the host reports are merged into one install plan, and
 * which inputs are refused with which message. The Resolve tests write a profile to a temporary
 * directory, script a fake host with command output and call resolve_plan; the Profile tests call
 * the parser or the reader alone, with no host. Errors come in layers: message() is the outermost
 * text and joined() also holds the causes beneath it, so a test can check the file name with one
 * and the reason with the other. Many messages are compared word for word, so rewording one in the
 * setup code breaks a test here.
 */
#include "corveladm/setup/plan.hpp"

#include <gmock/gmock.h>

#include "corveladm/release/channel.hpp"
#include "corveladm/setup/profile.hpp"
#include "corveladm/setup/tests/fake_host.hpp"

namespace corveladm::setup {
namespace {

using ::testing::ElementsAre;
using testing::FakeHost;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// GoogleTest builds a new fixture for each test, so scripted answers, the record in host.ran and
// the profile file do not leak from one test into the next. The options carry only the path of the
// profile, so the directory has to live until resolve_plan has read it.
struct Resolve : ::testing::Test {
  FakeHost host;
  TempDir dir = TempDir::create().take();

  // prtconf -m prints MiB, so this is a host with 24576 / 1024 = 24 GiB of memory.
  Resolve() { host.answer("prtconf -m", "24576\n"); }

  /// Options that name a profile with this text.
  SetupOpts profile(std::string_view text) {
    // The name is the same on each call, so a second profile in one test replaces the first, and
    // options returned earlier would then read the new text.
    const auto path = dir.path() / "setup.toml";
    // EXPECT, because ASSERT returns without a value and cannot stand in a function that returns
    // one.
    EXPECT_TRUE(write_atomic(path, text));
    return SetupOpts{.config = path.string()};
  }
};

// With empty options, what the plan holds is either built in or read from the host: the resolver
// is the nameserver of the scripted resolv.conf. The two secrets are checked by length alone.
TEST_F(Resolve, AFreshHostWithoutFlagsGetsThePocDefaults) {
  host.files["/etc/resolv.conf"] = "nameserver 10.9.9.9\n";
  const auto plan = resolve_plan({}, host).take();
  EXPECT_EQ(plan.control_nic_tag, "corvel0");
  EXPECT_EQ(plan.host_private->gz_address, "192.168.250.1");
  EXPECT_EQ(plan.host_private->gz_prefix, 24);
  EXPECT_EQ(plan.fdb_ip, "192.168.250.2");
  EXPECT_EQ(plan.corveld_ip, "192.168.250.10");
  EXPECT_TRUE(plan.with_clickhouse);
  EXPECT_EQ(plan.clickhouse_ip, "192.168.250.11");
  // One check covers both switches, as the expression is false only when neither is on.
  EXPECT_FALSE(plan.with_dorvad || plan.with_booter);
  EXPECT_EQ(plan.channel_url, release::setup_default_channel_url());
  EXPECT_EQ(plan.fdb_memory_gb, 3u);
  EXPECT_EQ(plan.admin_nic_tag, "admin");
  EXPECT_EQ(plan.resolver, "10.9.9.9");
  EXPECT_EQ(plan.fdb_cluster_secret.expose().size(), 32u);
  EXPECT_EQ(plan.duzazadov_admin_client_secret.expose().size(), 64u);
  EXPECT_EQ(plan.replication, 1u);
}

// Each field shows one step of the precedence. fdb_disk_gb is 50 in the profile and 70 as a flag,
// so 70 wins; corveld_memory_gb is set only in the profile, so 6 stays; with_dorvad is left unset
// as a flag, which does not undo the profile's true.
TEST_F(Resolve, FlagsWinOverTheProfileAndSwitchesOnlySwitchOn) {
  auto opts = profile(R"(
fdb_disk_gb = 50
corveld_memory_gb = 6
with_dorvad = true
with_clickhouse = false
channel = "stable"
nic_tag = "lab"
)");
  opts.fdb_disk_gb = 70;
  auto plan = resolve_plan(opts, host).take();
  EXPECT_EQ(plan.fdb_disk_gb, 70u);
  EXPECT_EQ(plan.corveld_memory_gb, 6u);
  EXPECT_TRUE(plan.with_dorvad);
  // The profile switches Dorvad on without naming an address, so the plan falls back to the
  // built-in one.
  EXPECT_THAT(plan.dorvad_ips, ElementsAre("192.168.250.12"));
  EXPECT_FALSE(plan.with_clickhouse);
  EXPECT_FALSE(plan.clickhouse_ip);
  EXPECT_EQ(plan.channel_url, release::channel_name_to_url("stable"));
  EXPECT_EQ(plan.admin_nic_tag, "lab");

  // The file still says with_clickhouse = false and channel = "stable"; the flags override both.
  opts.with_clickhouse = true;
  opts.channel = "edge";
  plan = resolve_plan(opts, host).take();
  EXPECT_TRUE(plan.with_clickhouse);
  EXPECT_EQ(plan.channel_url, release::channel_name_to_url("edge"));
  // Both switches are set now, and the one that turns the service off wins.
  opts.no_clickhouse = true;
  EXPECT_FALSE(resolve_plan(opts, host)->with_clickhouse);
}

// The tag alone selects production, without the profile being named. The same options are resolved
// twice: refused while there is no database zone to ask, then accepted once one is running.
TEST_F(Resolve, AControllerNicTagMeansProduction) {
  auto opts = profile("controller_nic_tag = \"vlan7\"\ncorveld_ip = \"10.5.0.10\"\n");
  EXPECT_EQ(resolve_plan(opts, host).error().message(),
            "production profile needs --fdb-ip on the control network, or a running corvel-fdb0 "
            "zone to discover it from");

  const auto fdb = host.add_zone("corvel-fdb0", 1);
  host.answer("zlogin " + fdb.to_string() + " cat /etc/fdb/fdb.cluster",
              "corvel:abc@10.5.0.2:4500,10.5.0.3:4500");
  // The range ends at identity0 because '0' is the byte after '/', so it spans the keys that start
  // with identity/. The scripted output lists no such key. The answer is found by the whole
  // command line, so a changed option or timeout in the code needs the same change here.
  host.answer("zlogin " + fdb.to_string() +
                  " /opt/fdb/bin/fdbcli -C /etc/fdb/fdb.cluster --timeout 15 --exec "
                  "'getrangekeys identity/ identity0 1'",
              "Range limited to 1 keys");
  host.answer("route -n get default", "gateway: 10.5.0.1\n");
  const auto plan = resolve_plan(opts, host).take();
  EXPECT_EQ(plan.control_nic_tag, "vlan7");
  EXPECT_EQ(plan.fdb_ip, "10.5.0.2,10.5.0.3");
  EXPECT_EQ(plan.fdb_cluster_secret.expose(), "abc");
  EXPECT_EQ(plan.control_gateway, "10.5.0.1");
  EXPECT_FALSE(plan.host_private || plan.admin_nic_tag || plan.with_clickhouse);

  opts.profile = "poc";
  EXPECT_EQ(resolve_plan(opts, host)->corveld_ip, "192.168.250.10");
}

TEST_F(Resolve, TheRefusalsOfTheMembersAndTheProfile) {
  // Two addresses fall short of the three nodes that replication 2 asks for.
  SetupOpts opts{.dorvad_ips = {"10.0.0.5", "10.0.0.6"}, .replication = 2, .with_dorvad = true};
  EXPECT_THAT(resolve_plan(opts, host).error().message(),
              StartsWith("--replication 2 needs at least 3 dorvad nodes (got 2); a 2-node"));

  // The controller tag makes this production, where the same two addresses are refused for another
  // reason. Assigning a whole new SetupOpts also clears the replication of the case before.
  opts = {
      .dorvad_ips = {"10.0.0.5", "10.0.0.6"}, .controller_nic_tag = "vlan7", .with_dorvad = true};
  EXPECT_THAT(resolve_plan(opts, host).error().message(),
              StartsWith("production multi-node Dorvad is not supported by `setup apply`"));

  opts = {.profile = "lab"};
  EXPECT_EQ(resolve_plan(opts, host).error().message(),
            "unknown setup profile `lab` (expected `poc` or `production`)");
  // The record is not cleared between the calls, so this shows that at least one of these refusals
  // came after the host was read, unlike the address refusals further down.
  EXPECT_THAT(host.ran, ::testing::Contains("prtconf -m"));
}

// A /26 keeps 26 network bits and leaves 6 for hosts, so the last byte of the mask is 256 - 64 =
// 192. The global zone takes the first host address, 10.9.8.1.
TEST_F(Resolve, AHostPrivateCidrFromTheAnswersMakesASingleNode) {
  SetupOpts opts{.host_private_cidr = "10.9.8.0/26"};
  // With a CIDR given, corveld does not fall back to its built-in address; the caller has to pass
  // one.
  EXPECT_EQ(resolve_plan(opts, host).error().message(),
            "single-node setup needs the allocated corveld address");
  opts.corveld_ip = "10.9.8.10";
  const auto plan = resolve_plan(opts, host).take();
  EXPECT_EQ(plan.host_private->gz_address, "10.9.8.1");
  EXPECT_EQ(plan.host_private->gz_prefix, 26);
  EXPECT_EQ(plan.control_netmask, "255.255.255.192");
  EXPECT_TRUE(plan.single_node);

  // A /32 holds a single address and so has no room for a gateway and zones.
  opts.host_private_cidr = "10.9.8.7/32";
  EXPECT_EQ(resolve_plan(opts, host).error().message(),
            "host-private admin cidr 10.9.8.7/32 has no hosts");
  // The unusable /32 is still set, so this message also shows that the range is checked before the
  // CIDR.
  opts.infra_range = {{"10.9.8.20", "10.9.8.10"}};
  EXPECT_EQ(resolve_plan(opts, host).error().message(),
            "admin.infra_range lower bound 10.9.8.20 is after upper bound 10.9.8.10");
}

TEST_F(Resolve, AddressesThatNoZoneCouldUseAreRefusedBeforeTheHostIsRead) {
  struct Case {
    std::string text;
    std::string_view said;
  };
  const Case cases[] = {
      {R"(fdb_ip = "192.168.250.1")",
       "fdb_ip 192.168.250.1 is also the global zone's address on the control network"},
      {R"(fdb_ip = "10.0.0.2")",
       "fdb_ip 10.0.0.2 is outside 192.168.250.0/24, the control network"},
      {R"(fdb_ip = "192.168.250.255")", "is the broadcast address of 192.168.250.0/24"},
      {"fdb_ip = \"192.168.250.20\"\nclickhouse_ip = \"192.168.250.20\"",
       "clickhouse_ip 192.168.250.20 is also fdb_ip; each needs an address of its own"},
      {R"(clickhouse_ip = "192.168.250.10")", "is also corveld's built-in address"},
      {R"(clickhouse_ip = "192.168.250.2")",
       "clickhouse_ip 192.168.250.2 is also the database's built-in address"},
      {"booter_ip = \"192.168.250.2\"\nwith_booter = true",
       "booter_ip 192.168.250.2 is also the database's built-in address"},
      {"dorvad_ips = [\"192.168.250.2\"]\nwith_dorvad = true",
       "dorvad_ips 192.168.250.2 is also the database's built-in address"},
      {"clickhouse_ip = \"192.168.250.12\"\nwith_dorvad = true",
       "clickhouse_ip 192.168.250.12 is also the object store's built-in address"},
      {"corveld_admin_ip = \"10.20.0.1\"\ngateway = \"10.20.0.1\"",
       "gateway 10.20.0.1 is also corveld_admin_ip"},
      {R"(corveld_admin_ip = "10.20.0.0")",
       "corveld_admin_ip 10.20.0.0 is the network address of 10.20.0.0/24, the admin network"},
      {"corveld_admin_ip = \"10.20.0.5\"\ngateway = \"10.21.0.1\"",
       "gateway 10.21.0.1 is outside 10.20.0.0/24, the admin network"},
      // Without an admin address the NIC leases one, and still takes the gateway.
      {R"(gateway = "0.0.0.0")",
       "gateway 0.0.0.0 is the unspecified address; no zone can route through it"},
      {R"(gateway = "255.255.255.255")", "gateway 255.255.255.255 is the broadcast address"},
      {R"(gateway = "127.0.0.1")", "gateway 127.0.0.1 is a loopback address"},
      {"netmask = \"0.0.0.0\"", "netmask 0.0.0.0 leaves no network to address"},
      {"netmask = \"255.255.255.255\"", "netmask 255.255.255.255 leaves no network"},
      {R"(resolver = "0.0.0.0")", "resolver 0.0.0.0 is the unspecified address"},
      {R"(resolver = "255.255.255.255")", "resolver 255.255.255.255 is the broadcast address"},
      {R"(resolver = "127.0.0.1")", "resolver 127.0.0.1 is a loopback address"},
      {"controller_nic_tag = \"vlan7\"\ncorveld_ip = \"10.1.0.5\"\nfdb_ip = \"10.2.0.5\"",
       "fdb_ip 10.2.0.5 is outside 10.1.0.0/24, the control network"},
      {"controller_nic_tag = \"vlan7\"\ncorveld_ip = \"10.1.0.5\"\ngateway = \"10.1.0.255\"",
       "gateway 10.1.0.255 is the broadcast address of 10.1.0.0/24"},
      {"controller_nic_tag = \"vlan7\"\ncorveld_ip = \"10.1.0.5\"\nfdb_ip = \"10.1.0.5\"",
       "corveld_ip 10.1.0.5 is also fdb_ip"},
  };
  for (const auto& [text, said] : cases) {
    const auto refused = resolve_plan(profile(text), host);
    // ASSERT ends the test here, because the lines below read the error, which an accepted plan
    // does not have.
    ASSERT_FALSE(refused) << text;
    // The outer message names the file and the reason lies one layer down, so the reason is looked
    // for in joined().
    EXPECT_EQ(refused.error().message(), "profile " + (dir.path() / "setup.toml").string()) << text;
    EXPECT_THAT(refused.error().joined(), HasSubstr(said)) << text;
    // Nothing clears the record inside the loop, so a command run for one case would fail this
    // check for the later cases too.
    EXPECT_THAT(host.ran, ::testing::IsEmpty()) << text;
  }

  // A flag is named as a flag, and sound addresses pass on either profile.
  SetupOpts opts{.clickhouse_ip = "192.168.250.2", .fdb_ip = "192.168.250.2"};
  // The same kind of clash given by flags has no file to name, so message() itself holds the
  // reason.
  EXPECT_EQ(resolve_plan(opts, host).error().message(),
            "--clickhouse-ip 192.168.250.2 is also --fdb-ip; each needs an address of its own");
  opts = {.corveld_admin_ip = "10.20.0.5", .gateway = "10.20.0.1", .fdb_ip = "192.168.250.3"};
  EXPECT_TRUE(resolve_plan(opts, host));
  opts = {.netmask = "255.255.255.252",
          .gateway = "10.1.0.1",
          .controller_nic_tag = "vlan7",
          .fdb_ip = "10.1.0.2",
          .corveld_ip = "10.1.0.2"};
  EXPECT_THAT(resolve_plan(opts, host).error().message(),
              HasSubstr("--corveld-ip 10.1.0.2 is also"));
  opts.corveld_ip = "10.1.0.3";
  EXPECT_THAT(resolve_plan(opts, host).error().message(),
              HasSubstr("--corveld-ip 10.1.0.3 is the broadcast address of 10.1.0.0/30"));
}

TEST(Profile, RefusesWhatIsNotOneOfItsKeys) {
  const Path path("setup.toml");
  // No key is required, so an empty file is a valid profile.
  EXPECT_TRUE(parse_setup_config("", path));
  struct Case {
    std::string_view text;
    std::string_view said;
  };
  // "fdb_disk_gb = " and "with_dorvad = " are both 14 characters long, so a value of the wrong
  // type is reported where it starts, at column 15. A repeated key is reported on the line of the
  // repeat.
  const Case cases[] = {
      {"profle = \"poc\"", "unknown field `profle`, expected one of `profile`, "},
      {"fdb_disk_gb = -1", "line 1, column 15"},
      {"fdb_disk_gb = \"20\"", "line 1, column 15"},
      {"with_dorvad = 1", "line 1, column 15"},
      {"netmask = \"a\"\nnetmask = \"b\"", "line 2"},
      {"profile = 1979-05-27T07:32:00Z", "line 1"},
  };
  for (const auto& [text, said] : cases) {
    const auto refused = parse_setup_config(text, path);
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error().message(), "parsing setup.toml");
    EXPECT_THAT(refused.error().joined(), HasSubstr(said)) << text;
  }
}

// These texts are sound TOML with keys of the right type, so parsing succeeds and the checks on
// the values refuse them. The outer message is then "profile setup.toml" and not "parsing
// setup.toml".
TEST(Profile, RefusesAValueThatTheRunCouldNotUse) {
  const Path path("setup.toml");
  struct Case {
    std::string text;
    std::string_view said;
  };
  // In the raw strings \n stays a backslash and an n; the TOML parser turns it into a line break,
  // and the message shows it escaped again. Where the expected text is just a key, the test asks
  // only that the message names it. The 32-byte tag is reported by its length.
  const Case cases[] = {
      {R"(netmask = "255.255.255.0;add attr;end")",
       R"(netmask "255.255.255.0;add attr;end" is not an IPv4 netmask)"},
      {R"(netmask = "255.0.255.0")", "is not an IPv4 netmask"},
      {R"(gateway = "10.0.0.1\nINJ=1")", R"(gateway "10.0.0.1\nINJ=1" is not an IPv4 address)"},
      {R"(resolver = "10.0.0.2;")", "resolver"},
      {R"(corveld_ip = "x")", "corveld_ip"},
      {R"(corveld_admin_ip = "10.0.0.300")", "corveld_admin_ip"},
      {R"(booter_ip = "")", "booter_ip"},
      {R"(clickhouse_ip = " 10.0.0.4")", "clickhouse_ip"},
      {R"(fdb_ip = "10.0.0.3,10.0.0.4:4500;id")", "fdb_ip"},
      // One address founds a database, and its zone would take the port as part of its IP.
      {R"(fdb_ip = "192.168.250.1:4500")",
       R"(fdb_ip "192.168.250.1:4500" is a database peer, not an IPv4 address)"},
      {R"(fdb_ip = "10.0.0.2:4500:tls")", "fdb_ip"},
      {R"(dorvad_ips = ["10.0.0.5", "10.0.0.6\n"])", "dorvad_ips"},
      {R"(nic_tag = "admin;x")", R"(nic_tag "admin;x" is not a NIC tag)"},
      {R"(controller_nic_tag = "")", "controller_nic_tag"},
      // A tag that a platform tool would read as an option, a path or a word of another argv.
      {R"(nic_tag = "-x")", R"(nic_tag "-x" is not a NIC tag (1 to 31 ASCII letters)"},
      {R"(controller_nic_tag = "--help")", "controller_nic_tag"},
      {R"(nic_tag = ".")", "nic_tag"},
      {R"(nic_tag = "..")", "nic_tag"},
      {R"(nic_tag = "lab-1")", "nic_tag"},
      {"nic_tag = \"" + std::string(32, 'a') + "\"",
       "nic_tag is 32 bytes long, and a NIC tag is at most 31"},
      {R"(channel = "../../x")", R"(channel "../../x" is not a channel name)"},
      {R"(channel = "x?y=1#")", "channel"},
      {"fdb_memory_gb = 0", "fdb_memory_gb is 0: a zone needs at least 1 GiB"},
      {"fdb_memory_gb = 18014398509481984",
       "fdb_memory_gb is 18014398509481984 GiB, more than the 8589934591 GiB"},
      {"corveld_memory_gb = 9223372036854775807", "corveld_memory_gb"},
      {"fdb_disk_gb = 0", "fdb_disk_gb is 0"},
      {"clickhouse_disk_gb = 8589934592", "clickhouse_disk_gb"},
  };
  for (const auto& [text, said] : cases) {
    const auto refused = parse_setup_config(text, path);
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error().message(), "profile setup.toml") << text;
    EXPECT_THAT(refused.error().joined(), HasSubstr(said)) << text;
  }
  // Values at the edge of what is allowed: a peer list may mix entries with and without a port,
  // and 8589934591 GiB is the largest size. The pieces join into one TOML text, so each later
  // piece starts with its own line break.
  EXPECT_TRUE(parse_setup_config(
      R"(fdb_ip = "10.0.0.3,10.0.0.4:4501:tls")"
      "\nnetmask = \"255.255.0.0\"\nchannel = \"edge-2.x\""
      "\nnic_tag = \"Lab_1\"\ncontroller_nic_tag = \"vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv\""
      "\nfdb_disk_gb = 8589934591",
      path));
}

// A missing file fails on reading, before any parsing, and the message gives the full path.
TEST(Profile, AFileThatCannotBeReadIsNamed) {
  EXPECT_EQ(read_setup_config("/nonexistent/setup.toml").error().message(),
            "reading config /nonexistent/setup.toml");
}

}  // namespace
}  // namespace corveladm::setup
