// The cluster settings: one record per cluster, a flat object keyed by the dotted configuration
// keys. The record holds any value of each member's type; `set` is where the rules are enforced.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/value.hpp"
#include "corveld-store/base/sandbox_node.hpp"
#include "corveld-store/base/settings_values.hpp"
#include "corveld-store/base/traits.hpp"
#include "corveld-store/compute/package.hpp"
#include "corveld-store/compute/placement_profiles.hpp"
#include "corveld-store/control/config_key.hpp"
#include "corveld-store/sandbox/gates.hpp"

namespace corvel::store {

inline constexpr bool DEFAULT_IMDS_ENABLED = true;
inline constexpr uint64_t DEFAULT_IMDS_HOP_LIMIT = 1;
inline constexpr bool DEFAULT_SIGNUP_ENABLED = false;
inline constexpr bool DEFAULT_RESERVOIR_ENABLED = true;
inline constexpr float DEFAULT_RESERVOIR_PERCENT = 0.8f;
inline constexpr uint64_t DEFAULT_WORKSPACE_QUOTA_BYTES = 107374182400;
inline constexpr uint64_t MAX_SANDBOX_POOL_DEPTH = 8;

/// At most this many names in `api.names` and in `preview.domains`.
inline constexpr size_t MAX_SERVED_NAMES = 16;

struct Settings {
  bool provisioner_inprocess_disabled = true;
  uint64_t sweeper_interval_secs = 60;
  uint64_t sweeper_stale_claim_threshold_secs = 600;
  uint64_t ssh_relay_max_per_tenant = 16;
  uint64_t ssh_relay_max_sessions_per_tenant = 256;
  std::optional<std::string> sandbox_rootfs_image;
  std::optional<std::string> sandbox_code_interpreter_image;
  std::optional<std::string> sandbox_desktop_image;
  std::optional<std::string> sandbox_builder_image;
  std::optional<std::string> storage_nas_gateway_image;
  uint64_t sandbox_max_per_tenant = 32;
  uint64_t sandbox_creates_per_minute_per_tenant = 60;
  uint64_t sandbox_default_ttl_secs = 3600;
  uint64_t sandbox_max_ttl_secs = 86400;
  uint64_t sandbox_session_ttl_secs = 3600;
  uint64_t sandbox_pool_depth = 0;
  std::string sandbox_default_package = default_sandbox_default_package();
  Traits placement_default_vm_traits;
  DiskClass placement_platform_disk_class = DiskClass::Generic;
  bool sandbox_enabled_default = false;
  uint64_t sandbox_max_per_node_default = MAX_SANDBOX_MAX_PER_NODE;
  float sandbox_reservoir_percent_default = 0.25f;
  SandboxGates gates;
  uint64_t dhcp_reconcile_interval_secs = 300;
  uint64_t dhcp_lease_gc_threshold_secs = 7 * 24 * 3600;
  MetricsBackend metrics_backend = MetricsBackend::Memory;
  std::optional<std::string> metrics_clickhouse_url;
  bool imds_enabled_default = DEFAULT_IMDS_ENABLED;
  uint64_t imds_hop_limit_default = DEFAULT_IMDS_HOP_LIMIT;
  bool signup_enabled_default = DEFAULT_SIGNUP_ENABLED;
  bool relays_portal_readiness_check = true;
  bool reservoir_enabled_default = DEFAULT_RESERVOIR_ENABLED;
  float reservoir_percent_default = DEFAULT_RESERVOIR_PERCENT;
  uint64_t saga_retention_secs = 30 * 24 * 3600;
  std::optional<std::string> duzazadov_issuer_url;
  PlacementProfiles placement_profiles = PlacementProfiles::builtin();
  uint64_t placement_load_materializer_interval_secs = 60;
  uint64_t placement_load_materializer_staleness_ticks = 3;
  std::optional<std::string> placement_load_materializer_clickhouse_url;
  uint64_t migration_sync_delta_threshold_bytes = uint64_t{50} << 20;
  uint64_t migration_max_sync_rounds = 10;
  std::optional<Uuid> storage_default_s3_cluster_id;
  uint64_t storage_default_workspace_quota_bytes = DEFAULT_WORKSPACE_QUOTA_BYTES;
  bool fdb_reconciler_enabled = true;
  uint64_t fdb_reconciler_interval_secs = 60;
  bool cert_reconciler_enabled = true;
  uint64_t cert_reconciler_interval_secs = 60;
  bool intent_reconciler_enabled = true;
  uint64_t intent_reconciler_interval_secs = 60;
  std::optional<std::string> dc_trust_anchors_pem;
  std::optional<std::string> cn_root_authorized_keys;
  std::optional<std::string> channel_upstream_url;
  std::optional<Uuid> network_nat_egress_pool;
  std::optional<Uuid> network_floating_ip_pool;
  std::optional<Uuid> network_external_ip_pool;
  std::optional<std::string> network_gateway_image;
  bool network_egress_name_sandboxes = false;
  std::vector<std::string> image_pins_held;
  std::optional<std::string> dns01_credential_ref;
  std::optional<std::string> dns01_challenge_fqdn;
  std::optional<std::string> dns01_provider_zone;
  std::optional<std::string> dns01_provider_zone_id;
  std::optional<std::vector<std::string>> api_names;
  std::optional<std::vector<std::string>> preview_domains;
  CORVEL_DESCRIBED;

  /// Every member at its default.
  static Settings defaults() { return {}; }

  /// The reader of a settings object: each key read once, in byte order of the keys, every
  /// missing member at its default; the feature gates are read after every named member, and
  /// other keys are ignored. Fails with the reader's message.
  static Result<Settings> read(record::Value document);

  /// The JSON object, its members in byte order of their keys (so it is its own sorted form).
  record::Value to_value() const;
  std::string to_json() const;

  /// The value under the key, as the record's JSON object holds it.
  record::Value get(ConfigKey key) const;

  /// Puts `value` under the key and checks the whole record. A refusal is a `ConfigError`'s
  /// `InvalidValue`, naming the key that breaks a rule (not always the one being set); the
  /// record is then left as it was.
  Result<> set(ConfigKey key, record::Value value);

  /// Sets the key back to its default (`preview.domains` to an empty list), by `set`.
  Result<> reset(ConfigKey key);

  /// Whether `image_pins.held` lists the key.
  bool pin_held(ConfigKey key) const;
};

namespace config_content {

/// The content check of the two settings whose values are whole files, `dc.trust_anchors_pem`
/// and `cn.root_authorized_keys`: none, or why the value is refused. Every other key, and an
/// unset value, passes.
std::optional<std::string> check(ConfigKey key, const Settings& settings);

}  // namespace config_content

}  // namespace corvel::store
