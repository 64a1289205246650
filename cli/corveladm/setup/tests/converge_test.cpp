/*
 * Checks which control plane converge talks to after bootstrap, and what its preview prints. The
 * choice depends on whether a pivot replaced the founder and on whether ACME gives the control
 * plane a name. Both functions work from the plan and the DNS derivation, so no server is needed.
 */
#include "corveladm/setup/converge.hpp"

#include <gmock/gmock.h>

namespace corveladm::setup {
namespace {

// The admin address differs from the control plane's in each plan below, so an endpoint built from
// it by mistake would show.
DnsGenesis zone(bool acme) {
  DnsGenesis dns{.admin_address = "10.1.2.50"};
  dns.dns.domain = "dc.example";
  dns.dns.acme = corvel::config::AcmePlan{.enabled = acme};
  return dns;
}

TEST(ConvergeEndpoint, NamesTheControlPlaneLeftStanding) {
  const auto acme = zone(true);
  const auto plain = zone(false);
  const struct {
    const char* name;
    Plan plan;
    const DnsGenesis* dns;
    std::string endpoint;
  } cases[] = {
      {"single node, whatever the peers",
       {.fdb_ip = "10.1.2.3,10.1.2.9:4500", .corveld_ip = "10.1.2.4", .single_node = true},
       nullptr,
       "http://10.1.2.4:8080"},
      {"an adopted cluster",
       {.fdb_ip = "10.1.2.3,10.1.2.9:4500", .corveld_ip = "10.1.2.4"},
       nullptr,
       "http://10.1.2.4:8080"},
      {"the pivot's replacement",
       {.fdb_ip = "10.1.2.3", .corveld_ip = "10.1.2.4"},
       nullptr,
       "http://10.1.2.5:8080"},
      {"by name with ACME",
       {.fdb_ip = "10.1.2.3", .corveld_ip = "10.1.2.4", .single_node = true},
       &acme,
       "https://corveld.dc.example:8443"},
      {"by address without",
       {.fdb_ip = "10.1.2.3", .corveld_ip = "10.1.2.4", .single_node = true},
       &plain,
       "http://10.1.2.4:8080"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(converge_endpoint(c.plan, c.dns).take(), c.endpoint) << c.name;

  // An address that is still to be assigned cannot give an endpoint, so the error quotes the value
  // from the plan.
  const Plan broken{.fdb_ip = "10.1.2.3", .corveld_ip = "dhcp", .single_node = true};
  const auto error = converge_endpoint(broken, nullptr).error();
  EXPECT_EQ(error.message(), R"(corveld ip "dhcp" in the plan)");
}

TEST(ConvergeDryRun, SaysWhereAndWhatWithoutAsking) {
  const Plan plan{.fdb_ip = "10.1.2.3", .corveld_ip = "10.1.2.4"};
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(converge_dry_run(plan, nullptr));
  EXPECT_EQ(
      ::testing::internal::GetCapturedStdout(),
      "\n== converge preview ==\n"
      "  post-pivot survivor control plane: converge would talk to http://10.1.2.5:8080\n"
      "  converge would run (each step re-entrant, via the control plane): repoint heal, "
      "clickhouse zone + wiring, dnsedge + DNS qualification + certificate re-proof, dorvad + "
      "storage registration, booter + boot policy\n");
}

}  // namespace
}  // namespace corveladm::setup
