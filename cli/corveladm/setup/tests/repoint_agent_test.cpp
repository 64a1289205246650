/*
 * Checks how a host's agent and the stored corveladm configuration are moved to a new
 * control-plane endpoint. The tests follow the parts of that move: rewriting the agent's env text,
 * writing the file, stopping and starting the service, choosing between name and address, and
 * updating the configuration. Service commands go to a fake host, files to temporary directories
 * and name look-ups to a lambda. The functions print what they did, so the output is compared as
 * well as the result.
 */
#include "corveladm/setup/repoint_agent.hpp"

#include <sstream>

#include <gmock/gmock.h>
#include <sys/stat.h>

#include "corveladm/session/config.hpp"
#include "corveladm/setup/tests/fake_host.hpp"

namespace corveladm::setup {
namespace {

using ::testing::HasSubstr;

constexpr std::string_view NEW = "http://10.0.0.9:8080";

// Old endpoint lines are dropped wherever they stand, and a single new one is added at the end, so
// duplicates collapse into one. The cases also show that CRLF becomes LF, that blank lines stay,
// and that a last line without a line break gets one before the endpoint is added.
TEST(RepointedAgentEnv, KeepsEveryOtherLineAndEndsWithOneEndpointLine) {
  struct Case {
    std::string_view before, after;
  };
  const Case cases[] = {
      {"# agent\nCORVELAGENT_ENDPOINT=http://old:8080\nLOG=debug\n",
       "# agent\nLOG=debug\nCORVELAGENT_ENDPOINT=http://10.0.0.9:8080\n"},
      // Indented, it is the key still; longer keys and a commented line are other lines.
      {"  CORVELAGENT_ENDPOINT=http://old\nCORVELAGENT_ENDPOINT_TLS=1\n#CORVELAGENT_ENDPOINT=x",
       "CORVELAGENT_ENDPOINT_TLS=1\n#CORVELAGENT_ENDPOINT=x\nCORVELAGENT_ENDPOINT=http://"
       "10.0.0.9:8080\n"},
      {"CORVELAGENT_ENDPOINT=a\r\nKEY=v\r\n\r\nCORVELAGENT_ENDPOINT=b\r\n",
       "KEY=v\n\nCORVELAGENT_ENDPOINT=http://10.0.0.9:8080\n"},
      {"", "CORVELAGENT_ENDPOINT=http://10.0.0.9:8080\n"},
  };
  for (const auto& [before, after] : cases)
    EXPECT_EQ(repointed_agent_env(before, NEW), after) << before;
}

struct AgentEnv : ::testing::Test {
  TempDir dir = TempDir::create().take();
  Path path = dir.path() / "agent.env";
  std::ostringstream out;

  uint32_t mode() const {
    struct stat info{};
    ::stat(path.c_str(), &info);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits, so the
    // result can be compared with 0644.
    return info.st_mode & 07777;
  }
};

TEST_F(AgentEnv, CreatesAMissingFileWorldReadableAndSaysWhereTheAgentGoes) {
  ASSERT_TRUE(repoint_agent_env(path, NEW, out));
  EXPECT_EQ(read_file(path).take(), "CORVELAGENT_ENDPOINT=http://10.0.0.9:8080\n");
  EXPECT_EQ(mode(), 0644u);
  EXPECT_EQ(out.str(), "  staged corvelagent endpoint \u2192 http://10.0.0.9:8080\n");
}

TEST_F(AgentEnv, FollowsNoLinkPlantedBesideTheFileAndSaysWhichFileFailed) {
  write_atomic(path, "CORVELAGENT_ENDPOINT=http://old\n").take();
  const Path elsewhere = dir.path() / "elsewhere";
  write_atomic(elsewhere, "kept\n").take();
  // The link has the target's name with .tmp added. A writer that opened that name and followed
  // the link would overwrite "elsewhere", which must still read "kept" afterwards.
  ASSERT_EQ(::symlink(elsewhere.c_str(), (path.string() + ".tmp").c_str()), 0);
  ASSERT_TRUE(repoint_agent_env(path, NEW, out));
  EXPECT_EQ(read_file(elsewhere).take(), "kept\n");
  EXPECT_EQ(read_file(path).take(), "CORVELAGENT_ENDPOINT=http://10.0.0.9:8080\n");

  // A failure says which file, and nothing is said to be staged.
  out.str("");
  // The parent directory does not exist, so the write has to fail.
  const Path gone = dir.path() / "gone" / "agent.env";
  EXPECT_THAT(repoint_agent_env(gone, NEW, out).error().joined(),
              HasSubstr(fmt::format("write {}: ", gone.string())));
  EXPECT_EQ(out.str(), "");
}

// restart_agent gets the service switch as a callback, here bound to the fake host. svcadm's -s
// makes it wait for the state change, so the stop is complete before the start is tried.
TEST(RestartAgent, StopsThenStartsAndSaysWhenTheAgentIsLeftDown) {
  testing::FakeHost host;
  std::ostringstream out;
  const auto toggle = [&](bool enable) { return set_agent_enabled(host, enable, out); };

  host.answer("svcadm disable -s site/corvelagent", "");
  // The last argument is the exit status: the stop succeeds and the start fails, which leaves the
  // agent down, and the error must say so and give the command that brings it back.
  host.answer("svcadm enable -s site/corvelagent", "", 1);
  const auto down = restart_agent(toggle).error();
  EXPECT_EQ(down.joined(),
            "corvelagent is DOWN: it stopped but did not restart against the staged endpoint; "
            "`svcadm enable -s site/corvelagent` and re-run: svcadm enable -s site/corvelagent "
            "exited exit status: 1");
  EXPECT_EQ(out.str(), "  corvelagent disabled (synchronous)\n");

  // A stop that a signal ends is a failure, and no start is tried.
  host.ran.clear();
  // The scripted stop now ends by signal 9 and not by an exit status.
  host.tools["svcadm disable -s site/corvelagent"].status = {.signal = 9};
  EXPECT_THAT(restart_agent(toggle).error().joined(),
              HasSubstr("stop corvelagent to pick up the staged endpoint: svcadm disable -s "
                        "site/corvelagent exited signal: 9"));
  EXPECT_EQ(host.ran, std::vector<std::string>{"svcadm disable -s site/corvelagent"});

  // Without a scripted entry the fake host reports that svcadm cannot be started, which is a
  // different failure from a command that ran and failed.
  host.tools.erase("svcadm disable -s site/corvelagent");
  EXPECT_THAT(restart_agent(toggle).error().joined(),
              HasSubstr("svcadm disable -s site/corvelagent: cannot start svcadm"));
}

TEST(GzEndpoint, PrefersTheNameOnlyWhenThisZoneResolvesItToTheSuccessor) {
  const auto corveld1 = Ipv4Addr::parse("10.0.0.9").take();
  const auto other = Ipv4Addr::parse("10.0.0.50").take();
  const std::string host = "corvel-corveld1.dc.example";
  const std::string url = "https://corvel-corveld1.dc.example:8443";
  int asked = 0;
  std::vector<Ipv4Addr> answer;
  // Stands in for the zone's resolver: it counts the look-ups, checks the name asked for and
  // returns whatever the test last put in answer.
  const Resolver resolve = [&](const std::string& name) {
    ++asked;
    EXPECT_EQ(name, host);
    return answer;
  };
  std::ostringstream out;

  // Without a DNS domain the address is used at once, and the count shows that no look-up was
  // made.
  EXPECT_EQ(gz_endpoint(std::nullopt, host, url, corveld1, std::string(NEW), out, resolve), NEW);
  EXPECT_EQ(asked, 0);

  // One match among several addresses is enough to choose the name.
  answer = {other, corveld1};
  EXPECT_EQ(gz_endpoint("dc.example", host, url, corveld1, std::string(NEW), out, resolve), url);
  EXPECT_EQ(out.str(), "");

  // The name resolves, but only to another machine, so the agent is given the plain address and
  // the warning says why.
  answer = {other};
  EXPECT_EQ(gz_endpoint("dc.example", host, url, corveld1, std::string(NEW), out, resolve), NEW);
  EXPECT_EQ(out.str(),
            "WARNING: this GZ does not resolve corvel-corveld1.dc.example to 10.0.0.9; staging "
            "corvelagent onto http://10.0.0.9:8080 (plaintext, host-local) instead of "
            "https://corvel-corveld1.dc.example:8443. Fix the GZ resolver (dnsedge0 first) and "
            "the agent's config-sync heal converges it; the plaintext listener retreats to "
            "loopback only after two days without such a client (#189).\n");
}

struct AdminConfig : ::testing::Test {
  TempDir dir = TempDir::create().take();
  std::ostringstream out;

  // The configuration directory is taken from this variable, so the tests work on a temporary one;
  // it is unset afterwards because the environment is shared by the whole process.
  void SetUp() override { ::setenv("CORVELADM_CONFIG_DIR", dir.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("CORVELADM_CONFIG_DIR"); }
};

TEST_F(AdminConfig, ChangesOnlyTheEndpointOfAStoredConfiguration) {
  // With nothing stored the call succeeds and creates no configuration.
  ASSERT_TRUE(repoint_admin_config(std::string(NEW), out));
  EXPECT_FALSE(Config::load().take());

  Config stored{.endpoint = "http://10.0.0.3:8080", .duzazadov_issuer = "https://auth.dc"};
  stored.scope.tenant = testing::zone_id(7);
  ASSERT_TRUE(Config::update([&](auto) -> Result<Config> { return stored; }));
  ASSERT_TRUE(repoint_admin_config(std::string(NEW), out));
  EXPECT_EQ(out.str(),
            "re-pointed corveladm config: http://10.0.0.3:8080 \u2192 "
            "http://10.0.0.9:8080\n");
  const auto after = Config::load().take().value();
  EXPECT_EQ(after.endpoint, NEW);
  EXPECT_EQ(after.duzazadov_issuer, "https://auth.dc");
  EXPECT_EQ(after.scope.tenant, testing::zone_id(7));

  // Already there: nothing is said and the file is not replaced.
  const auto inode = [] {
    // Replacing a file by renaming another over it gives the path a new inode, so an equal inode
    // shows that the file was left alone even though its content would be the same.
    struct stat info{};
    ::stat(Config::path().take().c_str(), &info);
    return info.st_ino;
  };
  const auto before = inode();
  out.str("");
  EXPECT_TRUE(repoint_admin_config(std::string(NEW), out));
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(inode(), before);
}

TEST_F(AdminConfig, PersistingKeepsTheOperatorsSettingsAndDropsTheOldCredential) {
  const auto tokens = [](std::string access) {
    return Tokens{.access_token = Secret(std::move(access)), .refresh_token = Secret("r")};
  };
  // Nothing is stored yet, so this creates the configuration, with the default image sources and
  // no issuer.
  ASSERT_TRUE(persist_admin_config(std::string(NEW), tokens("first")));
  const auto fresh = Config::load().take().value();
  EXPECT_EQ(fresh.endpoint, NEW);
  EXPECT_EQ(fresh.lumvex_sources.sources, LumvexSources::default_sources());
  EXPECT_FALSE(fresh.duzazadov_issuer);

  // The optional can be used without a check, as the call above has stored a configuration.
  ASSERT_TRUE(Config::update([](std::optional<Config> config) -> Result<Config> {
    config->duzazadov_issuer = "https://auth.dc";
    config->lumvex_sources.sources = {"https://images.lab"};
    config->mfa_available = true;
    return std::move(*config);
  }));
  // Only the endpoint and the tokens are replaced; the three settings changed above must survive.
  ASSERT_TRUE(persist_admin_config("http://10.0.0.11:8080", tokens("second")));
  const auto kept = Config::load().take().value();
  EXPECT_EQ(kept.endpoint, "http://10.0.0.11:8080");
  EXPECT_EQ(kept.tokens->access_token.expose(), "second");
  EXPECT_EQ(kept.duzazadov_issuer, "https://auth.dc");
  EXPECT_EQ(kept.lumvex_sources.sources, std::vector<std::string>{"https://images.lab"});
  EXPECT_TRUE(kept.mfa_available);
}

}  // namespace
}  // namespace corveladm::setup
