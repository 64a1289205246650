#include "corveld-store/infra/endpoints.hpp"

#include <gtest/gtest.h>

namespace corvel::store {
namespace {

config::Plan plan_with(std::optional<config::AcmePlan> acme, bool dns = true) {
  config::Plan plan;
  if (dns) plan.dns = config::DnsPlan{.domain = "dc.example", .acme = acme};
  return plan;
}

TEST(EndpointPlan, TlsByNameOnlyWithAcmeEnabled) {
  const auto address = Ipv4Addr::parse("10.0.0.7").take();
  auto tls = EndpointPlan::from_plan(plan_with(config::AcmePlan{.enabled = true}));
  EXPECT_EQ(tls.corveld_service_url(address), "https://corveld.dc.example:8443");
  EXPECT_EQ(tls.corveld_instance_url("corvel-corveld1", address),
            "https://corvel-corveld1.dc.example:8443");
  EXPECT_EQ(tls.corveld_instance_host("corvel-corveld1", address), "corvel-corveld1.dc.example");
  EXPECT_EQ(plaintext_url(address), "http://10.0.0.7:8080");

  for (const auto& plan : {plan_with(config::AcmePlan{.enabled = false}), plan_with(std::nullopt),
                           plan_with(std::nullopt, false)}) {
    auto plain = EndpointPlan::from_plan(plan);
    EXPECT_EQ(plain.corveld_service_url(address), "http://10.0.0.7:8080");
    EXPECT_EQ(plain.corveld_instance_url("corvel-corveld1", address), "http://10.0.0.7:8080");
    EXPECT_EQ(plain.corveld_instance_host("corvel-corveld1", address), "10.0.0.7");
  }
}

}  // namespace
}  // namespace corvel::store
