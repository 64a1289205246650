#include "corvel-setupd/service/install/issuer.hpp"

#include <gtest/gtest.h>

#include "corvel-config-core/canonical/fingerprint.hpp"
#include "corvel-setupd/service/install/plan_reply.hpp"

namespace corvel::setupd {
namespace {

config::Answers with_datacenter() {
  config::Answers answers;
  answers.datacenter.emplace();
  return answers;
}

std::string refusal_path(const config::Answers& answers, const config::Plan& plan) {
  const auto finding = issuer::issuer_refusal(answers, plan);
  return finding ? finding->path : "";
}

TEST(Issuer, RefusedWithoutACertifiedName) {
  config::Plan plan;
  EXPECT_EQ(refusal_path(config::Answers{}, plan), "");
  auto answers = with_datacenter();
  EXPECT_EQ(refusal_path(answers, plan), "/datacenter/dns");
  answers.datacenter->definition.console = config::ConsolePolicy{.name = "console.example"};
  EXPECT_EQ(refusal_path(answers, plan), "/datacenter/dns");
  answers.datacenter->definition.dns = config::DnsSection{.acme = config::AcmeSection{}};
  EXPECT_EQ(refusal_path(answers, plan), "/datacenter/dns");
  answers.datacenter->definition.dns->acme->enabled = true;
  EXPECT_EQ(refusal_path(answers, plan), "");

  auto lab = with_datacenter();
  lab.datacenter->definition.console = config::ConsolePolicy{.name = "  "};
  plan.networks["admin"].host_private = true;
  const auto finding = issuer::issuer_refusal(lab, plan);
  ASSERT_TRUE(finding);
  EXPECT_EQ(finding->code, "installer/sso-issuer-unnamed");
  EXPECT_EQ(finding->message,
            "the sign-in (SSO) service needs a name to be reached by, and this datacenter names no "
            "console: name it in console.name (for example corvel.local)");
  plan.lan.emplace();
  EXPECT_EQ(refusal_path(lab, plan), "");

  EXPECT_FALSE(issuer::accepts_insecure_issuer(with_datacenter(), config::Plan{}, false));
  EXPECT_TRUE(issuer::accepts_insecure_issuer(with_datacenter(), config::Plan{}, true));
  EXPECT_FALSE(issuer::accepts_insecure_issuer(config::Answers{}, config::Plan{}, true));
}

TEST(Issuer, TheAcceptanceFile) {
  const auto dir = TempDir::create().value();
  ASSERT_TRUE(issuer::keep_acceptance(dir.path(), false));
  EXPECT_FALSE(issuer::acceptance_kept(dir.path()));
  ASSERT_TRUE(issuer::keep_acceptance(dir.path(), true));
  EXPECT_TRUE(issuer::acceptance_kept(dir.path()));
  EXPECT_EQ(read_file(dir.path() / "accept-insecure-issuer").value(), "");
  ASSERT_TRUE(issuer::keep_acceptance(dir.path(), false));
  EXPECT_FALSE(issuer::acceptance_kept(dir.path()));
  EXPECT_FALSE(issuer::acceptance_kept(dir.path() / "missing"));
  const Path missing = dir.path() / "missing";
  EXPECT_TRUE(issuer::keep_acceptance(missing, true)
                  .error()
                  .joined()
                  .starts_with(fmt::format("keep the issuer acceptance in {}: ",
                                           missing / "accept-insecure-issuer")));
  ASSERT_TRUE(make_directories(dir.path() / "accept-insecure-issuer"));
  EXPECT_TRUE(issuer::acceptance_kept(dir.path()));
}

TEST(PlanFor, TheInstallersRefusalsFollowThePlansFindings) {
  const auto answers = with_datacenter();
  config::Facts facts;
  const std::vector<storage::ImportablePool> installed = {{.name = "zones"}};
  const auto codes = [](const api::PlanResponse& reply) {
    std::vector<std::string> added;
    for (size_t i = reply.plan.findings.size(); i < reply.findings.size(); ++i)
      added.push_back(
          fmt::format("{} {}", reply.findings[i].code,
                      reply.findings[i].severity == config::Severity::Error ? "error" : "warning"));
    return added;
  };

  const auto refused = server::plan_for(answers, facts, false, "", installed, "RAID").value();
  EXPECT_EQ(codes(refused), (std::vector<std::string>{"installer/already-installed error",
                                                      "installer/no-disks error",
                                                      "installer/sso-issuer-unnamed error"}));
  EXPECT_TRUE(refused.blocked);
  EXPECT_FALSE(refused.system_volumes);
  EXPECT_FALSE(refused.preview.empty());
  EXPECT_EQ(refused.answers_fingerprint, config::answers_fingerprint(answers));

  facts.disks.emplace_back();
  const auto accepted = server::plan_for(answers, facts, true, "", {}, std::nullopt).value();
  EXPECT_EQ(codes(accepted), (std::vector<std::string>{"installer/system-pool-unbuildable error",
                                                       "installer/sso-issuer-unnamed warning"}));
  EXPECT_EQ(accepted.findings.back().message,
            "corvel/unattended.json accepts an insecure issuer (accept_insecure_issuer): the "
            "sign-in (SSO) issuer will be this machine's address over plaintext HTTP, which the "
            "founder pivot retires, so SSO will not survive the install and only password sign-in "
            "remains");
  EXPECT_EQ(accepted.plan_hash,
            server::plan_for(answers, facts, true, "", {}, std::nullopt)->plan_hash);

  facts.pool.emplace();
  auto with_dns = answers;
  with_dns.datacenter->definition.dns.emplace();
  const auto kept = server::plan_for(with_dns, facts, true, "", installed, std::nullopt).value();
  EXPECT_EQ(codes(kept), std::vector<std::string>{"installer/sso-issuer-unnamed warning"});
  EXPECT_NE(kept.findings.back().message.find("without a certificate"), std::string::npos);
  EXPECT_EQ(kept.blocked, config::error_count(kept.plan.findings) > 0);
}

}  // namespace
}  // namespace corvel::setupd
