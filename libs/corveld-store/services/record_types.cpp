#include "corveld-store/services/record_types.hpp"

#include "corveld-store/services/filesystem.hpp"
#include "corveld-store/services/filesystem_attachment.hpp"
#include "corveld-store/services/live_migration.hpp"
#include "corveld-store/services/nas_gateway.hpp"

namespace corvel::store {

namespace {

// Samples where a default value would leave a form unshown.

Filesystem sample_filesystem() {
  return {.id = Uuid::random(),
          .name = "shared",
          .description = "build cache",
          .volume_id = Uuid::random(),
          .profile = "general",
          .size_bytes = uint64_t{8} << 30,
          .state = FilesystemState::Resizing,
          .state_reason = "growing",
          .operation_id = Uuid::random(),
          .pending_size_bytes = uint64_t{16} << 30,
          .labels = {{"team", "build"}},
          .created_at = Time::now(),
          .updated_at = Time::now()};
}

NewFilesystem sample_new_filesystem() {
  return {.name = "shared",
          .description = "build cache",
          .profile = "general",
          .size_bytes = uint64_t{1} << 30,
          .vpc = Uuid::random(),
          .labels = {{"team", "build"}}};
}

FilesystemAttachment sample_attachment() {
  return {.id = Uuid::random(),
          .client_ipv4 = Ipv4Addr::parse("10.0.0.7").value(),
          .access = FilesystemAccess::Rw,
          .mount_path = "/data",
          .state_reason = "attaching",
          .created_at = Time::now(),
          .updated_at = Time::now()};
}

NasGatewaySet sample_gateway_set() {
  const auto filesystem = Uuid::random();
  const auto ip = [](const char* text) { return Ipv4Addr::parse(text).value(); };
  return {.id = Uuid::random(),
          .state = NasGatewaySetState::Degraded,
          .state_reason = "standby not ready",
          .generation = 4,
          .takeover_epoch = 1,
          .service_ipv4 = ip("10.0.0.2"),
          .gateways = {{.instance_id = Uuid::random(),
                        .role = NasGatewayRole::Active,
                        .state = NasGatewayState::Ready,
                        .host_cn_uuid = Uuid::random(),
                        .storage_ipv4 = ip("10.9.0.2"),
                        .observed = NasGatewayObservation{.applied_generation = 4,
                                                          .takeover_epoch = 1,
                                                          .role = NasGatewayRole::Active,
                                                          .state = "serving",
                                                          .error = "none",
                                                          .sessions = 3,
                                                          .observed_at = Time::now(),
                                                          .reported_at = Time::now()}},
                       {.instance_id = Uuid::random(), .state = NasGatewayState::Draining}},
          .exports = {{filesystem, 1}},
          .next_export_id = 2,
          .grants = {{Uuid::random(), {.filesystem_id = filesystem, .ipv4 = ip("10.0.0.7")}}},
          .created_at = Time::now(),
          .updated_at = Time::now()};
}

AgentNasGateways sample_agent_gateways() {
  return {.zones = {{.zone_uuid = Uuid::random(), .config = "{}"}}};
}

AgentNasGatewayStatus sample_agent_status() {
  return {.zones = {{.zone_uuid = Uuid::random(), .status = "{}"}}};
}

MigrateSourceOutcome sample_outcome() {
  return MigrateSourceOutcome::PausedAfterGo{"the commit timed out"};
}

MigrateSourceProbe sample_probe() {
  return MigrateSourceProbe::InFlight{"at the gate"};
}

}  // namespace

std::span<const RecordType> services_record_types() {
  // clang-format off
  static constexpr RecordType types[] = {
      listed<FilesystemStorageClass>("FilesystemStorageClass"),
      listed<FilesystemState>("FilesystemState"),
      listed<FilesystemProfile>("FilesystemProfile"),
      listed<NewFilesystem, sample_new_filesystem>("NewFilesystem"),
      listed<Filesystem, sample_filesystem>("Filesystem"),
      listed<FilesystemAccess>("FilesystemAccess"),
      listed<FilesystemAttachmentState>("FilesystemAttachmentState"),
      listed<NasGrant>("NasGrant"),
      listed<FilesystemAttachment, sample_attachment>("FilesystemAttachment"),
      listed<NasGatewaySetState>("NasGatewaySetState"),
      listed<NasGatewayRole>("NasGatewayRole"),
      listed<NasGatewayState>("NasGatewayState"),
      listed<NasGatewayObservation>("NasGatewayObservation"),
      listed<NasGateway>("NasGateway"),
      listed<NasGatewaySet, sample_gateway_set>("NasGatewaySet"),
      listed<AgentNasGatewayZone>("AgentNasGatewayZone"),
      listed<AgentNasGateways, sample_agent_gateways>("AgentNasGateways"),
      listed<AgentNasGatewayZoneStatus>("AgentNasGatewayZoneStatus"),
      listed<AgentNasGatewayStatus, sample_agent_status>("AgentNasGatewayStatus"),
      listed<MigrateFinalIncrement>("MigrateFinalIncrement"),
      listed<MigrateTovrinSide>("MigrateTovrinSide"),
      listed<MigrateSourceOutcome, sample_outcome>("MigrateSourceOutcome"),
      listed<MigrateResumeResult>("MigrateResumeResult"),
      listed<MigrateSourceProbe, sample_probe>("MigrateSourceProbe"),
  };
  // clang-format on
  return types;
}

}  // namespace corvel::store
