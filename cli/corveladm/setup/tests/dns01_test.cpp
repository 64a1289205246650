#include "corveladm/setup/dns01.hpp"

#include <gmock/gmock.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "support/http_server.hpp"

namespace corveladm::setup {
namespace {

using corvel::config::DnsProviderKind;
using corvel::config::DnsProviderPlan;
using corvel::testing::HttpServer;
using corvel::testing::ReceivedRequest;
using corvel::testing::Reply;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view TOKEN = "gandi-token ";

DnsProviderPlan gandi(std::string challenge = "_acme-challenge.dc.example.com") {
  return {.kind = DnsProviderKind::GandiLivedns,
          .zone = "example.com",
          .challenge_fqdn = std::move(challenge),
          .credential = "dns01"};
}

/// The control plane, holding the credentials listed in `stored`.
struct ControlPlane {
  explicit ControlPlane(std::string stored = "[]") {
    server = std::make_unique<HttpServer>([stored](const ReceivedRequest& request) {
      if (request.method == "GET") return Reply{.body = stored};
      if (request.method == "POST")
        return Reply{
            .status = 201,
            .body = R"({"reference":"dns01","provider":"gandi-livedns",)"
                    R"("created_at":"2026-01-01T00:00:00Z","updated_at":"2026-01-01T00:00:00Z"})"};
      return Reply{.body = R"({"key":"k","value":"v","default":null,"description":"",)"
                           R"("restart_required":true})"};
    });
  }

  /// Runs with the token in the environment, or none; gives what was printed, or the error.
  std::string configure(const DnsProviderPlan& provider, const char* env = TOKEN.data()) {
    if (env)
      ::setenv(DNS_PROVIDER_TOKEN_ENV, env, 1);
    else
      ::unsetenv(DNS_PROVIDER_TOKEN_ENV);
    ::testing::internal::CaptureStdout();
    const auto done = configure_dns01_provider(
        Client::new_with_client(server->url(), http::Client()), provider,
        [&](const DnsProviderPlan&, const dns::SecretString& token) -> Result<> {
          checked.push_back(token.reveal());
          return {};
        });
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ::unsetenv(DNS_PROVIDER_TOKEN_ENV);
    return done ? printed : "error: " + done.error().joined();
  }

  std::vector<std::string> targets() const {
    std::vector<std::string> sent;
    for (const auto& request : server->requests())
      sent.push_back(request.method + " " + request.target);
    return sent;
  }

  std::unique_ptr<HttpServer> server;
  std::vector<std::string> checked;
};

const std::vector<std::string> SETTINGS = {"PUT /v1/system/config/dns01.credential_ref",
                                           "PUT /v1/system/config/dns01.challenge_fqdn",
                                           "PUT /v1/system/config/dns01.provider_zone"};

TEST(ConfigureDns01Provider, StoresTheTokenOnceAndPointsTheSettingsAtIt) {
  ControlPlane fresh;
  EXPECT_EQ(fresh.configure(gandi()),
            "  DNS-01 provider credential dns01 configured\n"
            "  DNS-01 challenges publish to _acme-challenge.dc.example.com (zone example.com)\n");
  // The token is checked and stored exactly as set, its trailing blank included.
  EXPECT_EQ(fresh.checked, std::vector<std::string>{std::string(TOKEN)});
  auto expected = std::vector<std::string>{"GET /v1/dns/provider-credentials",
                                           "POST /v1/dns/provider-credentials"};
  expected.insert(expected.end(), SETTINGS.begin(), SETTINGS.end());
  EXPECT_EQ(fresh.targets(), expected);
  const auto requests = fresh.server->requests();
  EXPECT_THAT(requests[1].body, HasSubstr(R"("api_key":"gandi-token ")"));
  EXPECT_EQ(requests[3].body, R"({"value":"_acme-challenge.dc.example.com"})");

  // A re-run keeps the stored token: no prompt, even without the environment.
  ControlPlane stored(
      R"([{"reference":"dns01","provider":"gandi-livedns",)"
      R"("created_at":"2026-01-01T00:00:00Z","updated_at":"2026-01-01T00:00:00Z"}])");
  EXPECT_EQ(
      stored.configure(gandi("_dns01.dc.example.net."), nullptr),
      "  DNS-01 provider credential dns01 is already configured\n"
      "  DNS-01 challenges publish to _dns01.dc.example.net. (zone example.com)\n"
      "  reminder: the parent zone needs _acme-challenge.<domain>. CNAME _dns01.dc.example.net. "
      "— issuance fails without it\n");
  EXPECT_TRUE(stored.checked.empty());
  expected = {"GET /v1/dns/provider-credentials"};
  expected.insert(expected.end(), SETTINGS.begin(), SETTINGS.end());
  EXPECT_EQ(stored.targets(), expected);
}

TEST(ConfigureDns01Provider, RefusesBeforeAnythingIsStored) {
  const std::string other_kind =
      R"([{"reference":"dns01","provider":"cloudflare",)"
      R"("created_at":"2026-01-01T00:00:00Z","updated_at":"2026-01-01T00:00:00Z"}])";
  auto with_credential = [](std::string reference) {
    auto plan = gandi();
    plan.credential = std::move(reference);
    return plan;
  };
  auto unknown = gandi();
  unknown.kind = DnsProviderKind::Unknown;
  const struct {
    std::string stored;
    DnsProviderPlan plan;
    std::string said;
    size_t requests;
  } cases[] = {
      {"[]", with_credential(std::string(65, 'a')), "error: dns.provider.credential: ", 0},
      {"[]", with_credential("dns//prod"), "error: dns.provider.credential: ", 0},
      {"[]", with_credential("Dns01"), "error: dns.provider.credential: ", 0},
      {"[]", unknown, "error: dns.provider.kind does not name a supported provider", 0},
      {other_kind, gandi(),
       "error: DNS credential \"dns01\" is configured for cloudflare, not gandi-livedns", 1},
  };
  for (const auto& [stored, plan, said, requests] : cases) {
    ControlPlane control(stored);
    EXPECT_THAT(control.configure(plan), HasSubstr(said));
    EXPECT_EQ(control.server->requests().size(), requests) << said;
  }
}

// In a child process of a session of its own, which has no terminal to ask at: nothing is stored.
TEST(ConfigureDns01Provider, BlanksInTheEnvironmentAreNoToken) {
  auto without_a_terminal = [] {
    if (::setsid() < 0) _exit(2);
    bool only_looked = false;
    {  // the stand-in's threads are joined before the child ends
      ControlPlane blank;
      const auto said = blank.configure(gandi(), " \t");
      std::fputs(said.c_str(), stderr);
      only_looked = blank.targets() == std::vector<std::string>{"GET /v1/dns/provider-credentials"};
    }
    _exit(only_looked ? 0 : 1);
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(without_a_terminal(), ::testing::ExitedWithCode(0),
              "error: read the DNS provider API token");
}

TEST(PreflightDns01Provider, CloudflareIsNotAvailable) {
  auto cloudflare = gandi();
  cloudflare.kind = DnsProviderKind::Cloudflare;
  const auto checked = preflight_dns01_provider(cloudflare, dns::SecretString::new_("t").take());
  ASSERT_FALSE(checked);
  EXPECT_THAT(checked.error().message(),
              HasSubstr("Cloudflare DNS-01 provider is not implemented"));
}

}  // namespace
}  // namespace corveladm::setup
