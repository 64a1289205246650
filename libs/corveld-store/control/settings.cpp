/*
 * Maps the settings record to its flat JSON object and guards every change made through `set`. A
 * change goes through the JSON form: the record is written out, one member is replaced, the object
 * is read back with the feature gates apart, and the rules are judged on the result before it
 * replaces the record. `reset` takes the same path, so it can be refused too. The helpers report a
 * broken rule as a pair of key and message, which is turned into a ConfigError at the end.
 */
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

// A member under its key's wire name, with or without the key's text as its description.
#define KEY(member, name) FIELD(member).named(key_texts::wire_of(ConfigKey::Name::name)).defaulted()
// Builds on KEY, so both forms share the wire name and the default for a missing member. The one
// member named by a literal, duzazadov_issuer_url, has a key that ConfigKey does not know, so
// there is no Name to pass here.
#define DOCUMENTED(member, name) KEY(member, name).doc(key_texts::of(ConfigKey::Name::name))

// clang-format off
CORVEL_RECORD(Settings, exact_f32,
              doc("The cluster-wide settings: the cadences and switches of the control plane's "
                  "reconcilers and sweepers, the defaults of compute nodes, the limits and feature "
                  "gates of sandboxes, image pins, address pools, DNS-01 publishing and the names "
                  "the front door and sandbox previews serve."),
              KEY(provisioner_inprocess_disabled, ProvisionerInprocessDisabled),
              DOCUMENTED(sweeper_interval_secs, SweeperIntervalSecs),
              DOCUMENTED(sweeper_stale_claim_threshold_secs, SweeperStaleClaimThresholdSecs),
              DOCUMENTED(ssh_relay_max_per_tenant, SshRelayMaxPerTenant),
              KEY(ssh_relay_max_sessions_per_tenant, SshRelayMaxSessionsPerTenant),
              DOCUMENTED(sandbox_rootfs_image, SandboxRootfsImage),
              DOCUMENTED(sandbox_code_interpreter_image, SandboxCodeInterpreterImage),
              DOCUMENTED(sandbox_desktop_image, SandboxDesktopImage),
              DOCUMENTED(sandbox_builder_image, SandboxBuilderImage),
              DOCUMENTED(storage_nas_gateway_image, StorageNasGatewayImage),
              DOCUMENTED(sandbox_max_per_tenant, SandboxMaxPerTenant),
              DOCUMENTED(sandbox_creates_per_minute_per_tenant, SandboxCreatesPerMinutePerTenant),
              DOCUMENTED(sandbox_default_ttl_secs, SandboxDefaultTtlSecs),
              DOCUMENTED(sandbox_max_ttl_secs, SandboxMaxTtlSecs),
              DOCUMENTED(sandbox_session_ttl_secs, SandboxSessionTtlSecs),
              DOCUMENTED(sandbox_pool_depth, SandboxPoolDepth),
              DOCUMENTED(sandbox_default_package, SandboxDefaultPackage),
              DOCUMENTED(placement_default_vm_traits, PlacementDefaultVmTraits),
              DOCUMENTED(placement_platform_disk_class, PlacementPlatformDiskClass),
              DOCUMENTED(sandbox_enabled_default, SandboxEnabledDefault),
              DOCUMENTED(sandbox_max_per_node_default, SandboxMaxPerNodeDefault),
              DOCUMENTED(sandbox_reservoir_percent_default, SandboxReservoirPercentDefault),
              FIELD(gates).flatten(),
              DOCUMENTED(dhcp_reconcile_interval_secs, DhcpReconcileIntervalSecs),
              DOCUMENTED(dhcp_lease_gc_threshold_secs, DhcpLeaseGcThresholdSecs),
              KEY(metrics_backend, MetricsBackend),
              DOCUMENTED(metrics_clickhouse_url, MetricsClickhouseUrl),
              DOCUMENTED(imds_enabled_default, ImdsEnabledDefault),
              DOCUMENTED(imds_hop_limit_default, ImdsHopLimitDefault),
              DOCUMENTED(signup_enabled_default, SignupEnabledDefault),
              KEY(relays_portal_readiness_check, RelaysPortalReadinessCheck),
              DOCUMENTED(reservoir_enabled_default, ReservoirEnabledDefault),
              DOCUMENTED(reservoir_percent_default, ReservoirPercentDefault),
              KEY(saga_retention_secs, SagaRetentionSecs),
              FIELD(duzazadov_issuer_url).named("duzazadov.issuer_url").defaulted(),
              DOCUMENTED(placement_profiles, PlacementProfiles),
              DOCUMENTED(placement_load_materializer_interval_secs, PlacementLoadMaterializerIntervalSecs),
              DOCUMENTED(placement_load_materializer_staleness_ticks, PlacementLoadMaterializerStalenessTicks),
              DOCUMENTED(placement_load_materializer_clickhouse_url, PlacementLoadMaterializerClickhouseUrl),
              KEY(migration_sync_delta_threshold_bytes, MigrationSyncDeltaThresholdBytes),
              DOCUMENTED(migration_max_sync_rounds, MigrationMaxSyncRounds),
              DOCUMENTED(storage_default_s3_cluster_id, StorageDefaultS3ClusterId),
              DOCUMENTED(storage_default_workspace_quota_bytes, StorageDefaultWorkspaceQuotaBytes),
              DOCUMENTED(fdb_reconciler_enabled, FdbReconcilerEnabled),
              DOCUMENTED(fdb_reconciler_interval_secs, FdbReconcilerIntervalSecs),
              DOCUMENTED(cert_reconciler_enabled, CertReconcilerEnabled),
              DOCUMENTED(cert_reconciler_interval_secs, CertReconcilerIntervalSecs),
              DOCUMENTED(intent_reconciler_enabled, IntentReconcilerEnabled),
              DOCUMENTED(intent_reconciler_interval_secs, IntentReconcilerIntervalSecs),
              DOCUMENTED(dc_trust_anchors_pem, DcTrustAnchorsPem),
              DOCUMENTED(cn_root_authorized_keys, CnRootAuthorizedKeys),
              DOCUMENTED(channel_upstream_url, ChannelUpstreamUrl),
              DOCUMENTED(network_nat_egress_pool, NetworkNatEgressPool),
              DOCUMENTED(network_floating_ip_pool, NetworkFloatingIpPool),
              DOCUMENTED(network_external_ip_pool, NetworkExternalIpPool),
              KEY(network_gateway_image, NetworkGatewayImage),
              KEY(network_egress_name_sandboxes, NetworkEgressNameSandboxes),
              DOCUMENTED(image_pins_held, ImagePinsHeld),
              DOCUMENTED(dns01_credential_ref, Dns01CredentialRef),
              DOCUMENTED(dns01_challenge_fqdn, Dns01ChallengeFqdn),
              DOCUMENTED(dns01_provider_zone, Dns01ProviderZone),
              DOCUMENTED(dns01_provider_zone_id, Dns01ProviderZoneId),
              DOCUMENTED(api_names, ApiNames),
              DOCUMENTED(preview_domains, PreviewDomains));
// clang-format on

#undef KEY
#undef DOCUMENTED

namespace {

// Tells which members `read` must set aside for the gates. The prefix is a cheap early exit; the
// key must then equal a known gate key in full. The bare text "sandbox.feature." passes the prefix
// test but matches no key, so it stays among the named members.
bool is_gate_key(std::string_view key) {
  constexpr std::string_view prefix = "sandbox.feature.";
  if (!key.starts_with(prefix)) return false;
  for (const auto& config_key : ConfigKey::ALL)
    if (config_key.gate() && config_key.as_str() == key) return true;
  return false;
}

using Refusal = std::optional<std::pair<std::string, std::string>>;

// Copies the key into a string of its own, so the refusal does not depend on the caller's view.
Refusal refuse(std::string_view key, std::string message) {
  return std::pair{std::string(key), std::move(message)};
}

// No DNS name is empty, longer than 253 bytes, or holds white space or a control character.
bool could_be_dns_name(std::string_view entry) {
  // 253 bytes still pass, 254 do not.
  if (entry.empty() || entry.size() > 253) return false;
  // The parameter is unsigned so that bytes from 0x80 up compare as large numbers. As a signed
  // char they would be negative, fall under ' ' and be refused. This is a coarse filter: it does
  // not look at labels or dots.
  return std::ranges::none_of(entry, [](unsigned char c) { return c <= ' ' || c == 0x7f; });
}

Refusal check_served_names(std::string_view key,
                           const std::optional<std::vector<std::string>>& names) {
  // An unset list passes, and so does one that is set but empty, which is what `reset` stores for
  // the preview domains.
  if (!names) return std::nullopt;
  // The count is judged before the entries: 16 names go on to the next check, 17 are refused
  // whatever they hold.
  if (names->size() > MAX_SERVED_NAMES)
    return refuse(key, fmt::format("lists more than {} names", MAX_SERVED_NAMES));
  for (const auto& entry : *names)
    if (!could_be_dns_name(entry))
      return refuse(key, fmt::format("{} is not a DNS name", quote(entry)));
  return std::nullopt;
}

// Joins the pin keys with ", " for the message about an unknown pin, so the text follows
// IMAGE_PIN_KEYS when that list changes.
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

  // Pointers to the optionals avoid copying the strings. In the loop below `*pin` is the optional
  // and `**pin` its text; an unset image passes.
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
    // Membership is judged before repetition, so an unknown name listed twice is reported as
    // unknown.
    const bool is_pin =
        std::ranges::any_of(IMAGE_PIN_KEYS, [&](ConfigKey pin) { return pin.as_str() == *held; });
    if (!is_pin)
      return refuse(
          key(Name::ImagePinsHeld),
          fmt::format("{} is not an image pin; expected one of {}", quote(*held), pin_key_list()));
    // Searches from the start of the list. The first match is the entry itself unless an equal one
    // stands earlier: in a, b, a the third entry finds position 0 and is refused, while the first
    // two find themselves.
    if (std::find(s.image_pins_held.begin(), held, *held) != held)
      return refuse(key(Name::ImagePinsHeld), fmt::format("{} is listed twice", *held));
  }

  // Values for which 0 is refused. The pool depth is not among them, as 0 is its default, and
  // neither is the default lifetime, which is only held against the maximum further down.
  const std::pair<Name, uint64_t> at_least_one[] = {
      {Name::SandboxMaxPerTenant, s.sandbox_max_per_tenant},
      {Name::SandboxCreatesPerMinutePerTenant, s.sandbox_creates_per_minute_per_tenant},
      {Name::SandboxMaxTtlSecs, s.sandbox_max_ttl_secs},
      {Name::SandboxSessionTtlSecs, s.sandbox_session_ttl_secs},
  };
  for (const auto& [name, value] : at_least_one)
    if (value == 0)
      return refuse(key(name), "must be at least 1; a value of 0 would refuse every request");

  // The enum has a value for an unknown class, so a record can hold it and it has to be turned
  // away here.
  if (s.placement_platform_disk_class == DiskClass::Unknown)
    return refuse(key(Name::PlacementPlatformDiskClass), "must be one of generic, ssd, nvme, hdd");
  // This check and the next return a result that is false on failure, unlike the optional messages
  // further down, where a value means refusal.
  if (auto traits = validate_request_traits(s.placement_default_vm_traits); !traits)
    return refuse(key(Name::PlacementDefaultVmTraits), traits.error().message());
  if (auto package = check_basics("package", s.sandbox_default_package, 63, false); !package)
    return refuse(key(Name::SandboxDefaultPackage), package.error().message());
  // The bound itself is allowed, so depths 0 to 8 pass.
  if (s.sandbox_pool_depth > MAX_SANDBOX_POOL_DEPTH)
    return refuse(key(Name::SandboxPoolDepth),
                  fmt::format("must be at most {}", MAX_SANDBOX_POOL_DEPTH));

  // Both helpers return a message when they refuse and nothing when the value passes. They are run
  // together, but the node limit is reported first if both fail.
  auto per_node = check_max_per_node(s.sandbox_max_per_node_default);
  auto percent = check_reservoir_percent(s.sandbox_reservoir_percent_default);
  if (per_node) return refuse(key(Name::SandboxMaxPerNodeDefault), std::move(*per_node));
  if (percent) return refuse(key(Name::SandboxReservoirPercentDefault), std::move(*percent));

  // The gates name the offending key themselves, so it is passed on as it is.
  if (auto gates = s.gates.check()) return refuse(gates->first, std::move(gates->second));
  // Equal lifetimes pass. Lowering the maximum to 1800 while the default is still 3600 is refused
  // under the default's key, although the maximum was being set; the default has to be lowered
  // first.
  if (s.sandbox_default_ttl_secs > s.sandbox_max_ttl_secs)
    return refuse(key(Name::SandboxDefaultTtlSecs), "must not be longer than sandbox.max_ttl_secs");
  if (auto names = check_served_names(key(Name::ApiNames), s.api_names)) return names;
  if (auto domains = check_served_names(key(Name::PreviewDomains), s.preview_domains))
    return domains;
  // Comes last and judges only the key being set, so a change to another key does not parse the
  // stored file contents again.
  if (auto content = config_content::check(being_set, s))
    return refuse(being_set.as_str(), std::move(*content));
  return std::nullopt;
}

Error refusal(std::string key, std::string message) {
  return Error::of(ConfigError{ConfigError::InvalidValue{std::move(key), std::move(message)}});
}

}  // namespace

// The gates are read from an object of their own, which takes their members out of the document
// first. Keys that look like gates but are not known stay behind with the named members.
Result<Settings> Settings::read(record::Value document) {
  auto* members = document.as_object();
  // A value that is not an object has no members to split, so it goes straight to the record
  // reader for its verdict.
  if (!members) return record::from_value<Settings>(document);
  // The named members are read first, in the order of their keys; the gates only after them,
  // so that a fault among the named members is the one reported.
  record::Object gates;
  // The keys are copied first and the members taken afterwards, because taking a member while
  // walking over the object would change what is being walked.
  std::vector<std::string> gate_keys;
  for (const auto& [key, value] : *members)
    if (is_gate_key(key)) gate_keys.push_back(key);
  for (const auto& key : gate_keys) gates.set(key, *members->take(key));
  // A gate fault cannot show up here, as the gate members have left the document; `gates` is
  // filled by the next read.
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
  // Writes out the whole record to pick one member, so a caller that needs many values does better
  // with one `to_value`.
  return to_value()[key.as_str()];
}

// Works on a copy throughout: `*this` is assigned only after both the read and the rules have
// passed, which is what leaves the record untouched on a refusal.
Result<> Settings::set(ConfigKey key, record::Value value) {
  auto document = to_value();
  document.set(key.as_str(), std::move(value));
  auto next = read(std::move(document));
  // The other members were just written from this record, so a read that fails is put down to the
  // key being set.
  if (!next) return refusal(std::string(key.as_str()), next.error().message());
  // The broken rule may belong to another key, so the refusal takes the key from the pair and not
  // from the argument.
  if (auto broken = check_rules(*next, key))
    return refusal(std::move(broken->first), std::move(broken->second));
  *this = std::move(*next);
  return {};
}

Result<> Settings::reset(ConfigKey key) {
  // The default of this member is unset, not an empty list, so it cannot come from `defaults()`
  // like the others.
  if (key == ConfigKey::Name::PreviewDomains) return set(key, record::Array{});
  // The default must still fit the other members: with a maximum lifetime of 1800, resetting the
  // default lifetime to 3600 is refused.
  return set(key, Settings::defaults().get(key));
}

bool Settings::pin_held(ConfigKey key) const {
  return std::ranges::find(image_pins_held, key.as_str()) != image_pins_held.end();
}

namespace config_content {

std::optional<std::string> check(ConfigKey key, const Settings& settings) {
  // Starts as a success, so a key without a content check, or one whose value is unset, falls
  // through to the pass below.
  Result<uint64_t> checked = 0;
  if (key == ConfigKey::Name::DcTrustAnchorsPem && settings.dc_trust_anchors_pem)
    checked = trust_anchors::validate(*settings.dc_trust_anchors_pem);
  else if (key == ConfigKey::Name::CnRootAuthorizedKeys && settings.cn_root_authorized_keys)
    checked = authorized_keys::validate(*settings.cn_root_authorized_keys);
  // Tests whether the result is a success, not whether the number in it is nonzero; the initial 0
  // passes.
  if (checked) return std::nullopt;
  return checked.error().message();
}

}  // namespace config_content

}  // namespace corvel::store
