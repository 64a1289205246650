/*
 * Keeps one static table of the service record types and hands out a span over it. Each entry
 * pairs a type with its name, and some also carry a sample function as a template argument. The
 * samples fill optional fields and containers that a default object would leave empty, and they
 * build on one another: sample_spec feeds three load balancer samples, and sample_external_ip
 * feeds the event, which feeds the event entry. Many take random ids and the current time, so two
 * calls do not give equal values.
 */
#include "corveld-store/services/record_types.hpp"

#include "corveld-store/services/external_ip.hpp"
#include "corveld-store/services/external_subnet.hpp"
#include "corveld-store/services/filesystem.hpp"
#include "corveld-store/services/filesystem_attachment.hpp"
#include "corveld-store/services/live_migration.hpp"
#include "corveld-store/services/load_balancer.hpp"
#include "corveld-store/services/nas_gateway.hpp"

namespace corvel::store {

namespace {

// Samples where a default value would leave a form unshown.

Filesystem sample_filesystem() {
  // Shows a resize under way, with a current size of 8 GiB and a pending size of 16 GiB. The
  // uint64_t matters, because 8 << 30 does not fit a 32-bit int. Designated initializers must
  // follow the order in which the struct declares its fields, so reordering the struct means
  // reordering the samples too.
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
  // The size is 1 << 30 bytes, or 1 GiB. A request has no id, state or timestamps here; those
  // appear in sample_filesystem.
  return {.name = "shared",
          .description = "build cache",
          .profile = "general",
          .size_bytes = uint64_t{1} << 30,
          .vpc = Uuid::random(),
          .labels = {{"team", "build"}}};
}

FilesystemAttachment sample_attachment() {
  // Fields not named here keep their defaults. The optional-looking texts are filled so that their
  // written form is seen.
  return {.id = Uuid::random(),
          .client_ipv4 = Ipv4Addr::parse("10.0.0.7").value(),
          .access = FilesystemAccess::Rw,
          .mount_path = "/data",
          .state_reason = "attaching",
          .created_at = Time::now(),
          .updated_at = Time::now()};
}

NasGatewaySet sample_gateway_set() {
  // Kept in a variable because the export and the grant below must name the same filesystem, as
  // the Grant handler of the gateway set demands.
  const auto filesystem = Uuid::random();
  const auto ip = [](const char* text) { return Ipv4Addr::parse(text).value(); };
  // The values agree with one another. The active gateway is ready at generation 4 and epoch 1,
  // like the set, so applied(4) would be true and applied(5) false. Export id 1 is taken, so the
  // next is 2. The second gateway leaves its host and observation absent, which shows the short
  // form beside the full one. NasGatewayObservation is spelled out because std::optional is not an
  // aggregate and cannot take designated initializers itself.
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
  // The config is a string that holds JSON text, not a nested object, so the smallest document is
  // "{}".
  return {.zones = {{.zone_uuid = Uuid::random(), .config = "{}"}}};
}

AgentNasGatewayStatus sample_agent_status() {
  // As with the config, the status travels as JSON text inside a string.
  return {.zones = {{.zone_uuid = Uuid::random(), .status = "{}"}}};
}

LoadBalancerSpec sample_spec() {
  // The route finds its pool by name, so "web" must match in both places. The listener's port 80
  // and the pool's port 8080 differ on purpose of the example: one faces clients, the other the
  // backends.
  return {
      .listeners = {{.port = 80,
                     .protocol = LbProtocol::Http,
                     .routes = {{.host = "www.example.com", .pool = "web", .websocket = true}}}},
      .pools = {{.name = "web",
                 .port = 8080,
                 .instances = {Uuid::random()},
                 .selectors = {{.tags = {{"role", "web"}}}},
                 .http_check = LbHttpCheck{.path = "/health", .host = "www.example.com"}}}};
}

LbListenerObservation sample_observation() {
  // One healthy backend is listed and healthy_backends is 1; keep the two in step when adding a
  // backend. Its port is the pool port of sample_spec. The rejection is filled to show its form,
  // even though the listener is accepting.
  return {.port = 80,
          .observed_at = Time::now(),
          .phase = "serving",
          .generation = 3,
          .accepting = true,
          .healthy_backends = 1,
          .backends = {{.address = "10.0.0.5:8080", .healthy = true, .host = "web-1"}},
          .rejection = "E_RELOAD"};
}

LbIncarnation sample_incarnation() {
  // The delivered listener and the observed one share port 80, and revision 3 is also the revision
  // in sample_load_balancer, which embeds this incarnation.
  return {.direct_external_link = "ixgbe0",
          .instance_id = Uuid::random(),
          .host_cn_uuid = Uuid::random(),
          .listeners = {{.port = 80, .revision = 3, .expires_at = Time::now(), .applied = true}},
          .placed_at = Time::now(),
          .observed = {sample_observation()},
          .reported_at = Time::now(),
          .pushed_at = Time::now()};
}

LbStatusReport sample_report() {
  // Wraps the same observation that an incarnation stores, here under the zone that reports it.
  return {.zones = {{.zone_uuid = Uuid::random(), .listeners = {sample_observation()}}}};
}

LoadBalancer sample_load_balancer() {
  // Revision 3, generation 9 and spec_generation 2 are three different numbers, so a mix-up
  // between the fields shows in the result. The listener named in the condition is the one on port
  // 80 from sample_spec.
  return {.id = Uuid::random(),
          .name = "front",
          .placement = {.cn = Uuid::random(), .disk_class = DiskClass::Ssd},
          .spec = sample_spec(),
          .revision = 3,
          .generation = 9,
          .spec_generation = 2,
          .state = LoadBalancerState::Degraded,
          .condition = "Listener 80 is starting.",
          .pool_notes = {"an instance is stopped"},
          .external_ip_id = Uuid::random(),
          .incarnations = {sample_incarnation()},
          .created_at = Time::now(),
          .updated_at = Time::now()};
}

NewLoadBalancer sample_new_load_balancer() {
  // The address is given as an id, not as address text.
  return {.name = "front", .description = "edge", .address = Uuid::random(), .spec = sample_spec()};
}

UpdateLoadBalancer sample_update() {
  // The expected generation of 2 equals spec_generation in sample_load_balancer, not its
  // generation of 9.
  return {.spec = sample_spec(), .expected_generation = 2};
}

LoadBalancerView sample_view() {
  // Made by LoadBalancer::view instead of being filled by hand, so the sample follows whatever
  // that method produces. The external address is the one sample_external_ip holds.
  return sample_load_balancer().view(IpAddr::parse("203.0.113.5").value(),
                                     Ipv4Addr::parse("10.0.0.9").value());
}

ExternalIp sample_external_ip() {
  // The binding carries the same generation as the address itself. UINT64_MAX is the hardest value
  // to carry: a reader that keeps numbers as doubles is exact only up to 2^53 and would round it.
  return {.id = Uuid::random(),
          .name = "front",
          .address = IpAddr::parse("203.0.113.5").value(),
          .external_nic_tag = Uuid::random(),
          .binding = ExternalIpBinding{.consumer = ExternalIpConsumer::Instance{Uuid::random()},
                                       .generation = UINT64_MAX,
                                       .since = Time::now()},
          .generation = UINT64_MAX,
          .releasable_at = Time::now(),
          .created_at = Time::now(),
          .updated_at = Time::now()};
}

ExternalIpEvent sample_external_ip_event() {
  // The event is built from a whole external IP row, so a change to sample_external_ip shows here
  // as well. The inner braces build the record that PolicyChanged holds.
  return ExternalIpEvent::for_row(
      sample_external_ip(), ExternalIpEventKind::PolicyChanged{{.charge_idle_external_ips = true}});
}

ExternalIpEventEntry sample_external_ip_entry() {
  // The cursor is text padded with zeros; at equal width, such cursors sort as text in the same
  // order as their numbers.
  return {.cursor = "00000000000000000001", .event = sample_external_ip_event()};
}

ExternalIpUsage sample_usage() {
  // Three held against a limit of 8 keeps the sample within its limit.
  return {.held = 3, .limit = Limit::of(8), .limit_source = LimitSource::Override};
}

MigrateSourceOutcome sample_outcome() {
  // Picks an alternative that carries a text, so the sample shows a payload as well as the name of
  // the alternative.
  return MigrateSourceOutcome::PausedAfterGo{"the commit timed out"};
}

MigrateSourceProbe sample_probe() {
  // Also an alternative with a text inside, for the same reason.
  return MigrateSourceProbe::InFlight{"at the gate"};
}

}  // namespace

// The table is static, so the returned span stays valid after the call; a plain local array would
// leave it dangling. The samples are template arguments and thus fixed at compile time. An entry
// without a sample may still be shown in full inside a larger one, as NasGateway is within
// sample_gateway_set. A new type needs one entry here, with the string written to match the type
// by hand, and a sample when its default value would hide part of its form.
std::span<const RecordType> services_record_types() {
  // clang-format off
  static constexpr RecordType types[] = {
      listed<ExternalIpKind>("ExternalIpKind"),
      listed<ExternalIpState>("ExternalIpState"),
      listed<ExternalIpUse>("ExternalIpUse"),
      listed<ExternalIpConsumer>("ExternalIpConsumer"),
      listed<ExternalIpBinding>("ExternalIpBinding"),
      listed<ExternalIp, sample_external_ip>("ExternalIp"),
      listed<NewExternalIp>("NewExternalIp"),
      listed<SiloExternalIpPolicy>("SiloExternalIpPolicy"),
      listed<ExternalIpUsage, sample_usage>("ExternalIpUsage"),
      listed<ExternalIpEventKind>("ExternalIpEventKind"),
      listed<ExternalIpEvent, sample_external_ip_event>("ExternalIpEvent"),
      listed<ExternalIpEventEntry, sample_external_ip_entry>("ExternalIpEventEntry"),
      listed<ExternalSubnetConfiguration>("ExternalSubnetConfiguration"),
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
      listed<LbExposure>("LbExposure"),
      listed<LbProtocol>("LbProtocol"),
      listed<LbHttpCheck>("LbHttpCheck"),
      listed<LbHealthCheck>("LbHealthCheck"),
      listed<LbTagSelector>("LbTagSelector"),
      listed<LbPool>("LbPool"),
      listed<LbRoute>("LbRoute"),
      listed<LbListener>("LbListener"),
      listed<LoadBalancerSpec, sample_spec>("LoadBalancerSpec"),
      listed<LbListenerDelivery>("LbListenerDelivery"),
      listed<LbBackendObservation>("LbBackendObservation"),
      listed<LbListenerObservation, sample_observation>("LbListenerObservation"),
      listed<LbZoneObservation>("LbZoneObservation"),
      listed<LbStatusReport, sample_report>("LbStatusReport"),
      listed<LbIncarnation, sample_incarnation>("LbIncarnation"),
      listed<LoadBalancerPlacement>("LoadBalancerPlacement"),
      listed<LoadBalancer, sample_load_balancer>("LoadBalancer"),
      listed<NewLoadBalancer, sample_new_load_balancer>("NewLoadBalancer"),
      listed<UpdateLoadBalancer, sample_update>("UpdateLoadBalancer"),
      listed<LoadBalancerView, sample_view>("LoadBalancerView"),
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
