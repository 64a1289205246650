// What each services reader of a record says it expected when it meets input of the wrong
// shape.
#include <gtest/gtest.h>

#include "corvel-record/schema.hpp"
#include "corveld-store/services/external_ip.hpp"
#include "corveld-store/services/external_subnet.hpp"
#include "corveld-store/services/filesystem.hpp"
#include "corveld-store/services/filesystem_attachment.hpp"
#include "corveld-store/services/live_migration.hpp"
#include "corveld-store/services/load_balancer.hpp"
#include "corveld-store/services/nas_gateway.hpp"
#include "support/reader_text.hpp"

namespace corvel::store {
namespace {

using testing::expected_by;

// Feeds input of the wrong shape to the readers listed and compares the expectation each one
// reports with a fixed text. Two forms occur: a standalone record answers "struct " and its type
// name, and an alternative of a union answers "struct variant " with the union, "::" and the
// alternative. The wanted texts are written out as literals, so a renamed type or a changed
// expectation shows up here as a mismatch instead of following along unnoticed.
TEST(ReaderTexts, EachReaderNamesItsShape) {
  // The three unions read as a whole get their own JSON, because a reader must first learn from
  // the key which alternative is meant. With {"ResizeAdopt":1} the key selects ResizeAdopt, and
  // the 1 stands where its fields belong, so the complaint comes from that alternative.
  // Alternatives named directly, such as ExternalIpConsumer::Instance, need no key. Both halves of
  // a pair are std::string, so EXPECT_EQ compares text and not addresses. Building the array runs
  // all the readers before the first comparison.
  const std::pair<std::string, std::string> cases[] = {
      {expected_by<Filesystem>(), "struct Filesystem"},
      {expected_by<NewFilesystem>(), "struct NewFilesystem"},
      {expected_by<FilesystemProfile>(), "struct FilesystemProfile"},
      {expected_by<FilesystemChange>(R"({"ResizeAdopt":1})"),
       "struct variant FilesystemChange::ResizeAdopt"},
      {expected_by<FilesystemAttachment>(), "struct FilesystemAttachment"},
      {expected_by<FilesystemAttachmentChange>(R"({"Begin":1})"),
       "struct variant FilesystemAttachmentChange::Begin"},
      {expected_by<NasGatewaySet>(), "struct NasGatewaySet"},
      {expected_by<NasGateway>(), "struct NasGateway"},
      {expected_by<NasGatewayObservation>(), "struct NasGatewayObservation"},
      {expected_by<NasGrant>(), "struct NasGrant"},
      {expected_by<AgentNasGateways>(), "struct AgentNasGateways"},
      {expected_by<AgentNasGatewayZone>(), "struct AgentNasGatewayZone"},
      {expected_by<AgentNasGatewayStatus>(), "struct AgentNasGatewayStatus"},
      {expected_by<AgentNasGatewayZoneStatus>(), "struct AgentNasGatewayZoneStatus"},
      {expected_by<NasGatewaySetChange>(R"({"Takeover":1})"),
       "struct variant NasGatewaySetChange::Takeover"},
      {expected_by<LoadBalancer>(), "struct LoadBalancer"},
      {expected_by<NewLoadBalancer>(), "struct NewLoadBalancer"},
      {expected_by<UpdateLoadBalancer>(), "struct UpdateLoadBalancer"},
      {expected_by<LoadBalancerView>(), "struct LoadBalancerView"},
      {expected_by<LoadBalancerPlacement>(), "struct LoadBalancerPlacement"},
      {expected_by<LoadBalancerSpec>(), "struct LoadBalancerSpec"},
      {expected_by<LbListener>(), "struct LbListener"},
      {expected_by<LbRoute>(), "struct LbRoute"},
      {expected_by<LbPool>(), "struct LbPool"},
      {expected_by<LbTagSelector>(), "struct LbTagSelector"},
      {expected_by<LbHealthCheck>(), "struct LbHealthCheck"},
      {expected_by<LbHttpCheck>(), "struct LbHttpCheck"},
      {expected_by<LbIncarnation>(), "struct LbIncarnation"},
      {expected_by<LbListenerDelivery>(), "struct LbListenerDelivery"},
      {expected_by<LbStatusReport>(), "struct LbStatusReport"},
      {expected_by<LbZoneObservation>(), "struct LbZoneObservation"},
      {expected_by<LbListenerObservation>(), "struct LbListenerObservation"},
      {expected_by<LbBackendObservation>(), "struct LbBackendObservation"},
      {expected_by<ExternalIp>(), "struct ExternalIp"},
      {expected_by<ExternalIpBinding>(), "struct ExternalIpBinding"},
      {expected_by<NewExternalIp>(), "struct NewExternalIp"},
      {expected_by<SiloExternalIpPolicy>(), "struct SiloExternalIpPolicy"},
      {expected_by<ExternalIpUsage>(), "struct ExternalIpUsage"},
      {expected_by<ExternalIpEvent>(), "struct ExternalIpEvent"},
      {expected_by<ExternalIpEventEntry>(), "struct ExternalIpEventEntry"},
      {expected_by<ExternalIpConsumer::Instance>(), "struct variant ExternalIpConsumer::Instance"},
      {expected_by<ExternalIpEventKind::PolicyChanged>(),
       "struct variant ExternalIpEventKind::PolicyChanged"},
      {expected_by<ExternalSubnetConfiguration>(), "struct ExternalSubnetConfiguration"},
      {expected_by<MigrateFinalIncrement>(), "struct MigrateFinalIncrement"},
      {expected_by<MigrateResumeResult>(), "struct MigrateResumeResult"},
      {expected_by<MigrateSourceOutcome::PausedAfterGo>(),
       "struct variant MigrateSourceOutcome::PausedAfterGo"},
      {expected_by<MigrateSourceProbe::Stopped>(), "struct variant MigrateSourceProbe::Stopped"},
  };
  // EXPECT_EQ does not stop the loop, so one run reports all the rows that differ. A failure
  // prints both texts but no row number; the wanted text is what identifies the row.
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace corvel::store
