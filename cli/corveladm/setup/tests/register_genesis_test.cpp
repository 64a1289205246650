/*
 * Runs the registration of the first zones against an HTTP server inside the test, and checks both
 * the requests sent and the text printed. ControlPlane answers and records the requests, while the
 * fixture supplies two zones, a bearer client and the scripted host of SignIn. Order matters,
 * because the tests index into the record: one PUT for each zone, then a look at the policy, then
 * a PUT of the policy if there was none.
 */
#include "corveladm/setup/register_genesis.hpp"

#include <mutex>

#include <gmock/gmock.h>

#include "corveladm/session/session.hpp"
#include "corveladm/setup/tests/sign_in.hpp"
#include "support/http_server.hpp"

namespace corveladm::setup {
namespace {

using corvel::testing::HttpServer;
using corvel::testing::ReceivedRequest;
using corvel::testing::Reply;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view POLICY =
    R"({"fault_tolerance":"none","updated_at":"2030-01-01T00:00:00Z"})";

/// A control plane that registers every zone, and holds a policy once one is declared.
struct ControlPlane {
  std::mutex lock;
  bool has_policy = false;
  std::vector<std::string> seen;  ///< "METHOD target body".

  Reply operator()(const ReceivedRequest& request) {
    std::lock_guard held(lock);
    seen.push_back(fmt::format("{} {} {}", request.method, request.target, request.body));
    // The reply carries the first zone's id whichever zone is sent, while the expected output
    // shows each zone's own id, so the printed id cannot come from the reply.
    if (request.target.starts_with("/v1/system/hardware/infra-zones/"))
      return {.body = fmt::format(R"({{"alias":"a","created_at":"2030-01-01T00:00:00Z","id":"{}",)"
                                  R"("kind":"fdb","provenance":"genesis",)"
                                  R"("updated_at":"2030-01-01T00:00:00Z"}})",
                                  testing::zone_id(1))};
    // Set before the test below, so the PUT itself is answered with the policy, as are later
    // reads; until then they get 404.
    if (request.method == "PUT") has_policy = true;
    if (has_policy) return {.body = std::string(POLICY)};
    return {.status = 404, .body = R"({"message":"no policy","request_id":"r1"})"};
  }
};

struct RegisterGenesis : testing::SignIn {
  // Declared before the server, so it is destroyed after it: the server's handler calls into this
  // object.
  ControlPlane plane;
  HttpServer server{[this](const ReceivedRequest& r) { return plane(r); }};
  std::vector<GenesisZone> zones{
      {"corvel-fdb0", "10.0.0.2", "fdb-1", corvel::store::InfraZoneKind::Fdb, testing::zone_id(1),
       testing::zone_id(9)},
      {"corvel-corveld", "10.0.0.3", "corveld-1", corvel::store::InfraZoneKind::Corveld,
       testing::zone_id(2), testing::zone_id(8)}};

  Result<> run() {
    const auto client = bearer_client(server.url(), Secret("token")).take();
    return register_genesis_zones(client, host, zones, "corvel0", out);
  }
};

TEST_F(RegisterGenesis, RecordsEachZoneAndSeedsAMissingPolicyOnce) {
  host.answer("sysinfo", fmt::format(R"({{"UUID":"{}"}})", testing::zone_id(5)));
  const auto first = run();
  ASSERT_TRUE(first) << first.error().joined();
  EXPECT_EQ(out.str(), fmt::format("registered infra zone corvel-fdb0 ({})\n"
                                   "registered infra zone corvel-corveld ({})\n"
                                   "declared control-plane policy: fault tolerance none\n",
                                   testing::zone_id(1), testing::zone_id(2)));
  // Two zones, the policy look-up that gets 404, and the PUT that declares it.
  ASSERT_EQ(plane.seen.size(), 4u);
  EXPECT_THAT(
      plane.seen[0],
      AllOf(HasSubstr(fmt::format("PUT /v1/system/hardware/infra-zones/{}", testing::zone_id(1))),
            HasSubstr(R"("provenance":"genesis")"), HasSubstr(R"("nic_tag":"corvel0")"),
            HasSubstr(fmt::format(R"("host_cn_uuid":"{}")", testing::zone_id(5)))));
  EXPECT_THAT(plane.seen[3], HasSubstr(R"({"fault_tolerance":"none"})"));

  out.str("");
  ASSERT_TRUE(run());
  EXPECT_THAT(out.str(), Not(HasSubstr("declared")));
  // The second run adds three requests, 4 + 3 = 7: the zones are sent again, but the policy is
  // found and not declared anew.
  EXPECT_EQ(plane.seen.size(), 7u);
}

// Zones are handled in turn, so the first is already registered when the second one's address
// fails to parse. No sysinfo answer is scripted here, and the request goes out without
// host_cn_uuid.
TEST_F(RegisterGenesis, StopsAtAControlIpThatIsNoAddressAndLeavesTheCommands) {
  zones[1].control_ip = "corveld.lab";
  const auto error = run().error();
  EXPECT_EQ(error.message(), R"(parse control ip "corveld.lab" for corvel-corveld)");
  ASSERT_EQ(plane.seen.size(), 1u);
  EXPECT_THAT(plane.seen[0], Not(HasSubstr("host_cn_uuid")));

  // Without a bearer nothing is sent, and the operator is told what to run.
  out.str("");
  // The step reports the failure as a warning and prints the commands to run by hand, with the
  // control IP as given.
  register_genesis_zones_step(host, server.url(), zone, zones, "corvel0", out);
  EXPECT_THAT(out.str(),
              AllOf(HasSubstr("WARNING: infra-zone self-registration failed: no usable corveladm "
                              "session"),
                    HasSubstr(fmt::format("  corveladm infra zone register {} --kind corveld "
                                          "--alias corvel-corveld --control-ip corveld.lab\n",
                                          testing::zone_id(2)))));
  EXPECT_EQ(plane.seen.size(), 1u);
}

}  // namespace
}  // namespace corveladm::setup
