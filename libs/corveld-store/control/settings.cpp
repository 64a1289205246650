#include "corveld-store/control/settings.hpp"

#include <algorithm>

#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/base/config_content.hpp"
#include "corveld-store/base/sandbox_node.hpp"
#include "corveld-store/base/validate.hpp"
#include "corveld-store/compute/image.hpp"
#include "corveld-store/control/key_texts.hpp"

namespace corvel::store {

#define KEY(member, wire) FIELD(member).named(wire).defaulted()
#define TEXT(name) key_texts::of(ConfigKey::Name::name)

// clang-format off
CORVEL_RECORD(Settings, exact_f32,
              doc("The cluster-wide settings: the cadences and switches of the control plane's "
                  "reconcilers and sweepers, the defaults of compute nodes, the limits and feature "
                  "gates of sandboxes, image pins, address pools, DNS-01 publishing and the names "
                  "the front door and sandbox previews serve."),
              KEY(provisioner_inprocess_disabled, "provisioner.inprocess_disabled"),
              KEY(sweeper_interval_secs, "sweeper.interval_secs").doc(TEXT(SweeperIntervalSecs)),
              KEY(sweeper_stale_claim_threshold_secs, "sweeper.stale_claim_threshold_secs").doc(TEXT(SweeperStaleClaimThresholdSecs)),
              KEY(ssh_relay_max_per_tenant, "ssh_relay.max_per_tenant").doc(TEXT(SshRelayMaxPerTenant)),
              KEY(ssh_relay_max_sessions_per_tenant, "ssh_relay.max_sessions_per_tenant"),
              KEY(sandbox_rootfs_image, "sandbox.rootfs_image").doc(TEXT(SandboxRootfsImage)),
              KEY(sandbox_code_interpreter_image, "sandbox.code_interpreter_image").doc(TEXT(SandboxCodeInterpreterImage)),
              KEY(sandbox_desktop_image, "sandbox.desktop_image").doc(TEXT(SandboxDesktopImage)),
              KEY(sandbox_builder_image, "sandbox.builder_image").doc(TEXT(SandboxBuilderImage)),
              KEY(storage_nas_gateway_image, "storage.nas_gateway_image").doc(TEXT(StorageNasGatewayImage)),
              KEY(sandbox_max_per_tenant, "sandbox.max_per_tenant").doc(TEXT(SandboxMaxPerTenant)),
              KEY(sandbox_creates_per_minute_per_tenant, "sandbox.creates_per_minute_per_tenant").doc(TEXT(SandboxCreatesPerMinutePerTenant)),
              KEY(sandbox_default_ttl_secs, "sandbox.default_ttl_secs").doc(TEXT(SandboxDefaultTtlSecs)),
              KEY(sandbox_max_ttl_secs, "sandbox.max_ttl_secs").doc(TEXT(SandboxMaxTtlSecs)),
              KEY(sandbox_session_ttl_secs, "sandbox.session_ttl_secs").doc(TEXT(SandboxSessionTtlSecs)),
              KEY(sandbox_pool_depth, "sandbox.pool_depth").doc(TEXT(SandboxPoolDepth)),
              KEY(sandbox_default_package, "sandbox.default_package").doc(TEXT(SandboxDefaultPackage)),
              KEY(placement_default_vm_traits, "placement.default_vm_traits").doc(TEXT(PlacementDefaultVmTraits)),
              KEY(placement_platform_disk_class, "placement.platform_disk_class").doc(TEXT(PlacementPlatformDiskClass)),
              KEY(sandbox_enabled_default, "sandbox.enabled_default").doc(TEXT(SandboxEnabledDefault)),
              KEY(sandbox_max_per_node_default, "sandbox.max_per_node_default").doc(TEXT(SandboxMaxPerNodeDefault)),
              KEY(sandbox_reservoir_percent_default, "sandbox.reservoir_percent_default").doc(TEXT(SandboxReservoirPercentDefault)),
              FIELD(gates).flatten(),
              KEY(dhcp_reconcile_interval_secs, "dhcp.reconcile_interval_secs").doc(TEXT(DhcpReconcileIntervalSecs)),
              KEY(dhcp_lease_gc_threshold_secs, "dhcp.lease_gc_threshold_secs").doc(TEXT(DhcpLeaseGcThresholdSecs)),
              KEY(metrics_backend, "metrics.backend"),
              KEY(metrics_clickhouse_url, "metrics.clickhouse_url").doc(TEXT(MetricsClickhouseUrl)),
              KEY(imds_enabled_default, "imds.enabled_default").doc(TEXT(ImdsEnabledDefault)),
              KEY(imds_hop_limit_default, "imds.hop_limit_default").doc(TEXT(ImdsHopLimitDefault)),
              KEY(signup_enabled_default, "signup.enabled_default").doc(TEXT(SignupEnabledDefault)),
              KEY(relays_portal_readiness_check, "relays.portal_readiness_check"),
              KEY(reservoir_enabled_default, "reservoir.enabled_default").doc(TEXT(ReservoirEnabledDefault)),
              KEY(reservoir_percent_default, "reservoir.percent_default").doc(TEXT(ReservoirPercentDefault)),
              KEY(saga_retention_secs, "saga.retention_secs"),
              KEY(duzazadov_issuer_url, "duzazadov.issuer_url"),
              KEY(placement_profiles, "placement.profiles").doc(TEXT(PlacementProfiles)),
              KEY(placement_load_materializer_interval_secs, "placement.load_materializer.interval_secs").doc(TEXT(PlacementLoadMaterializerIntervalSecs)),
              KEY(placement_load_materializer_staleness_ticks, "placement.load_materializer.staleness_ticks").doc(TEXT(PlacementLoadMaterializerStalenessTicks)),
              KEY(placement_load_materializer_clickhouse_url, "placement.load_materializer.clickhouse_url").doc(TEXT(PlacementLoadMaterializerClickhouseUrl)),
              KEY(migration_sync_delta_threshold_bytes, "migration.sync_delta_threshold_bytes"),
              KEY(migration_max_sync_rounds, "migration.max_sync_rounds").doc(TEXT(MigrationMaxSyncRounds)),
              KEY(storage_default_s3_cluster_id, "storage.default_s3_cluster_id").doc(TEXT(StorageDefaultS3ClusterId)),
              KEY(storage_default_workspace_quota_bytes, "storage.default_workspace_quota_bytes").doc(TEXT(StorageDefaultWorkspaceQuotaBytes)),
              KEY(fdb_reconciler_enabled, "fdb_reconciler.enabled").doc(TEXT(FdbReconcilerEnabled)),
              KEY(fdb_reconciler_interval_secs, "fdb_reconciler.interval_secs").doc(TEXT(FdbReconcilerIntervalSecs)),
              KEY(cert_reconciler_enabled, "cert_reconciler.enabled").doc(TEXT(CertReconcilerEnabled)),
              KEY(cert_reconciler_interval_secs, "cert_reconciler.interval_secs").doc(TEXT(CertReconcilerIntervalSecs)),
              KEY(intent_reconciler_enabled, "intent_reconciler.enabled").doc(TEXT(IntentReconcilerEnabled)),
              KEY(intent_reconciler_interval_secs, "intent_reconciler.interval_secs").doc(TEXT(IntentReconcilerIntervalSecs)),
              KEY(dc_trust_anchors_pem, "dc.trust_anchors_pem").doc(TEXT(DcTrustAnchorsPem)),
              KEY(cn_root_authorized_keys, "cn.root_authorized_keys").doc(TEXT(CnRootAuthorizedKeys)),
              KEY(channel_upstream_url, "channel.upstream_url").doc(TEXT(ChannelUpstreamUrl)),
              KEY(network_nat_egress_pool, "network.nat_egress_pool").doc(TEXT(NetworkNatEgressPool)),
              KEY(network_floating_ip_pool, "network.floating_ip_pool").doc(TEXT(NetworkFloatingIpPool)),
              KEY(network_external_ip_pool, "network.external_ip_pool").doc(TEXT(NetworkExternalIpPool)),
              KEY(network_gateway_image, "network.gateway_image"),
              KEY(network_egress_name_sandboxes, "network.egress_name_sandboxes"),
              KEY(image_pins_held, "image_pins.held").doc(TEXT(ImagePinsHeld)),
              KEY(dns01_credential_ref, "dns01.credential_ref").doc(TEXT(Dns01CredentialRef)),
              KEY(dns01_challenge_fqdn, "dns01.challenge_fqdn").doc(TEXT(Dns01ChallengeFqdn)),
              KEY(dns01_provider_zone, "dns01.provider_zone").doc(TEXT(Dns01ProviderZone)),
              KEY(dns01_provider_zone_id, "dns01.provider_zone_id").doc(TEXT(Dns01ProviderZoneId)),
              KEY(api_names, "api.names").doc(TEXT(ApiNames)),
              KEY(preview_domains, "preview.domains").doc(TEXT(PreviewDomains)));
// clang-format on

#undef KEY
#undef TEXT

namespace {

bool is_gate_key(std::string_view key) {
  constexpr std::string_view prefix = "sandbox.feature.";
  if (!key.starts_with(prefix)) return false;
  for (const auto& config_key : ConfigKey::ALL)
    if (config_key.gate() && config_key.as_str() == key) return true;
  return false;
}

using Refusal = std::optional<std::pair<std::string, std::string>>;

Refusal refuse(std::string_view key, std::string message) {
  return std::pair{std::string(key), std::move(message)};
}

// No DNS name is empty, longer than 253 bytes, or holds white space or a control character.
bool could_be_dns_name(std::string_view entry) {
  if (entry.empty() || entry.size() > 253) return false;
  return std::ranges::none_of(entry, [](unsigned char c) { return c <= ' ' || c == 0x7f; });
}

Refusal check_served_names(std::string_view key,
                           const std::optional<std::vector<std::string>>& names) {
  if (!names) return std::nullopt;
  if (names->size() > MAX_SERVED_NAMES)
    return refuse(key, fmt::format("lists more than {} names", MAX_SERVED_NAMES));
  for (const auto& entry : *names)
    if (!could_be_dns_name(entry))
      return refuse(key, fmt::format("{} is not a DNS name", quote(entry)));
  return std::nullopt;
}

std::string pin_key_list() {
  std::string list;
  for (const auto& key : IMAGE_PIN_KEYS) {
    if (!list.empty()) list += ", ";
    list += key.as_str();
  }
  return list;
}

// The rules of a whole record, in the order in which they are judged; the first that fails names
// its key.
Refusal check_rules(const Settings& s, ConfigKey being_set) {
  using Name = ConfigKey::Name;
  auto key = [](Name name) { return ConfigKey(name).as_str(); };

  if (s.ssh_relay_max_sessions_per_tenant == 0)
    return refuse(key(Name::SshRelayMaxSessionsPerTenant),
                  "must be at least 1; a cap of 0 would refuse every tunnel");
  if (s.ssh_relay_max_per_tenant == 0)
    return refuse(key(Name::SshRelayMaxPerTenant),
                  "must be at least 1; a cap of 0 would give no subnet a relay");

  const std::pair<Name, const std::optional<std::string>*> pins[] = {
      {Name::NetworkGatewayImage, &s.network_gateway_image},
      {Name::StorageNasGatewayImage, &s.storage_nas_gateway_image},
      {Name::SandboxRootfsImage, &s.sandbox_rootfs_image},
      {Name::SandboxCodeInterpreterImage, &s.sandbox_code_interpreter_image},
      {Name::SandboxDesktopImage, &s.sandbox_desktop_image},
      {Name::SandboxBuilderImage, &s.sandbox_builder_image},
  };
  for (const auto& [name, pin] : pins)
    if (*pin)
      if (auto parsed = parse_image_pin(**pin); !parsed)
        return refuse(key(name), parsed.error().message());

  for (auto held = s.image_pins_held.begin(); held != s.image_pins_held.end(); ++held) {
    const bool is_pin =
        std::ranges::any_of(IMAGE_PIN_KEYS, [&](ConfigKey pin) { return pin.as_str() == *held; });
    if (!is_pin)
      return refuse(
          key(Name::ImagePinsHeld),
          fmt::format("{} is not an image pin; expected one of {}", quote(*held), pin_key_list()));
    if (std::find(s.image_pins_held.begin(), held, *held) != held)
      return refuse(key(Name::ImagePinsHeld), fmt::format("{} is listed twice", *held));
  }

  const std::pair<Name, uint64_t> at_least_one[] = {
      {Name::SandboxMaxPerTenant, s.sandbox_max_per_tenant},
      {Name::SandboxCreatesPerMinutePerTenant, s.sandbox_creates_per_minute_per_tenant},
      {Name::SandboxMaxTtlSecs, s.sandbox_max_ttl_secs},
      {Name::SandboxSessionTtlSecs, s.sandbox_session_ttl_secs},
  };
  for (const auto& [name, value] : at_least_one)
    if (value == 0)
      return refuse(key(name), "must be at least 1; a value of 0 would refuse every request");

  if (s.placement_platform_disk_class == DiskClass::Unknown)
    return refuse(key(Name::PlacementPlatformDiskClass), "must be one of generic, ssd, nvme, hdd");
  if (auto traits = validate_request_traits(s.placement_default_vm_traits); !traits)
    return refuse(key(Name::PlacementDefaultVmTraits), traits.error().message());
  if (auto package = check_basics("package", s.sandbox_default_package, 63, false); !package)
    return refuse(key(Name::SandboxDefaultPackage), package.error().message());
  if (s.sandbox_pool_depth > MAX_SANDBOX_POOL_DEPTH)
    return refuse(key(Name::SandboxPoolDepth),
                  fmt::format("must be at most {}", MAX_SANDBOX_POOL_DEPTH));

  auto per_node = check_max_per_node(s.sandbox_max_per_node_default);
  auto percent = check_reservoir_percent(s.sandbox_reservoir_percent_default);
  if (per_node) return refuse(key(Name::SandboxMaxPerNodeDefault), std::move(*per_node));
  if (percent) return refuse(key(Name::SandboxReservoirPercentDefault), std::move(*percent));

  if (auto gates = s.gates.check()) return refuse(gates->first, std::move(gates->second));
  if (s.sandbox_default_ttl_secs > s.sandbox_max_ttl_secs)
    return refuse(key(Name::SandboxDefaultTtlSecs), "must not be longer than sandbox.max_ttl_secs");
  if (auto names = check_served_names(key(Name::ApiNames), s.api_names)) return names;
  if (auto domains = check_served_names(key(Name::PreviewDomains), s.preview_domains))
    return domains;
  if (auto content = config_content::check(being_set, s))
    return refuse(being_set.as_str(), std::move(*content));
  return std::nullopt;
}

Error refusal(std::string key, std::string message) {
  return Error::of(ConfigError{ConfigError::InvalidValue{std::move(key), std::move(message)}});
}

}  // namespace

Result<Settings> Settings::read(record::Value document) {
  auto* members = document.as_object();
  if (!members) return record::from_value<Settings>(document);
  // The named members are read first, in the order of their keys; the gates only after them,
  // so that a fault among the named members is the one reported.
  record::Object gates;
  std::vector<std::string> gate_keys;
  for (const auto& [key, value] : *members)
    if (is_gate_key(key)) gate_keys.push_back(key);
  for (const auto& key : gate_keys) gates.set(key, *members->take(key));
  auto settings = TRY(record::from_value<Settings>(document));
  settings.gates = TRY(record::from_value<SandboxGates>(record::Value(std::move(gates))));
  return settings;
}

record::Value Settings::to_value() const {
  return record::to_value(*this);
}

std::string Settings::to_json() const {
  return to_value().to_string();
}

record::Value Settings::get(ConfigKey key) const {
  return to_value()[key.as_str()];
}

Result<> Settings::set(ConfigKey key, record::Value value) {
  auto document = to_value();
  document.set(key.as_str(), std::move(value));
  auto next = read(std::move(document));
  if (!next) return refusal(std::string(key.as_str()), next.error().message());
  if (auto broken = check_rules(*next, key))
    return refusal(std::move(broken->first), std::move(broken->second));
  *this = std::move(*next);
  return {};
}

Result<> Settings::reset(ConfigKey key) {
  if (key == ConfigKey::Name::PreviewDomains) return set(key, record::Array{});
  return set(key, Settings::defaults().get(key));
}

bool Settings::pin_held(ConfigKey key) const {
  return std::ranges::find(image_pins_held, key.as_str()) != image_pins_held.end();
}

namespace config_content {

std::optional<std::string> check(ConfigKey key, const Settings& settings) {
  Result<uint64_t> checked = 0;
  if (key == ConfigKey::Name::DcTrustAnchorsPem && settings.dc_trust_anchors_pem)
    checked = trust_anchors::validate(*settings.dc_trust_anchors_pem);
  else if (key == ConfigKey::Name::CnRootAuthorizedKeys && settings.cn_root_authorized_keys)
    checked = authorized_keys::validate(*settings.cn_root_authorized_keys);
  if (checked) return std::nullopt;
  return checked.error().message();
}

}  // namespace config_content

}  // namespace corvel::store
