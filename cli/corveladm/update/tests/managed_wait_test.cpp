/*
 * Tests that the wait for a managed Dorvad update ends with an error when the operation stays
 * running. A local HTTP server gives the same answers throughout, and a manual clock lets the hour
 * pass without real waiting. The test then checks the message, the time waited, the printed
 * progress and the number of requests.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "corvel-admin-client/types/control.hpp"
#include "corvel-admin-client/types/storage-deployments.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/session/session.hpp"
#include "corveladm/update/managed.hpp"
#include "support/http_server.hpp"

namespace corveladm::update {
namespace {

using namespace std::chrono_literals;

TEST(ManagedDorvadWait, GivesUpAfterAnHourOfAnUpdateThatNeverEnds) {
  const auto deployment = Uuid::random(), operation = Uuid::random();
  const auto target = Uuid::random();
  const auto running = record::to_json(
      admin::OperationDetail{.id = operation, .state = admin::OperationState::Running});
  const auto updating =
      record::to_json(admin::DorvadDeploymentView{.id = deployment,
                                                  .image_uuid = Uuid::random(),
                                                  .name = "east",
                                                  .state = admin::DorvadDeploymentState::Updating});
  // The wait reads both the operation and the deployment, and the path tells them apart. Neither
  // reply changes, so no pass sees an end.
  corvel::testing::HttpServer server([&](const corvel::testing::ReceivedRequest& request) {
    return corvel::testing::Reply{
        .body = request.target.starts_with("/v1/system/operations/") ? running : updating};
  });
  ManualClock clock;

  ::testing::internal::CaptureStdout();
  const auto waited = await_managed_dorvad_update(anonymous_client(server.url()), deployment,
                                                  operation, target, clock);
  const auto printed = ::testing::internal::GetCapturedStdout();

  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().message(),
            fmt::format("timed out waiting for managed Dorvad deployment east operation {0}; "
                        "inspect with: corveladm operation show {0}",
                        operation));
  EXPECT_EQ(clock.monotonic(), 3600s);
  // The same progress is shown once, however long it stands still.
  EXPECT_EQ(std::ranges::count(printed, '\n'), 1) << printed;
  // Each pass makes two requests, and passes run every 2s from 0s to 3600s inclusive: 1801 passes,
  // 3602 requests.
  EXPECT_EQ(server.requests().size(), 2 * (3600 / 2 + 1));
}

}  // namespace
}  // namespace corveladm::update
