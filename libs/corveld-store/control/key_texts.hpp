// The texts of the configuration keys, as constants: the keys' own functions read them, and the
// settings record's schema takes its descriptions from them when it is compiled.
#pragma once

#include <array>
#include <string_view>

#include "corveld-store/control/config_key.hpp"

namespace corvel::store::key_texts {

struct PlainKey {
  std::string_view wire;
  std::string_view env;  ///< empty where the daemon reads no variable
  std::string_view description;
};

// clang-format off
inline constexpr std::array<PlainKey, ConfigKey::PLAIN_COUNT> PLAIN = {{
    {"provisioner.inprocess_disabled", "CORVELD_DISABLE_INPROCESS_PROVISIONER", "skip the in-process stub provisioner (an external corvelagent drains the queue)"},
    {"sweeper.interval_secs", "CORVELD_SWEEPER_INTERVAL_SECS", "stale-claim sweeper cadence, in seconds"},
    {"sweeper.stale_claim_threshold_secs", "CORVELD_STALE_CLAIM_THRESHOLD_SECS", "age in seconds a job claim must reach before the sweeper reaps it"},
    {"ssh_relay.max_per_tenant", "", "most SSH relay zones one tenant may hold, one per subnet; at least 1 (applied live per claim)"},
    {"ssh_relay.max_sessions_per_tenant", "", "most open tunnel sessions one tenant may hold per control-plane node; at least 1 (applied live per open)"},
    {"dhcp.reconcile_interval_secs", "CORVELD_DHCP_RECONCILE_INTERVAL_SECS", "DHCP lease reconciler cadence, in seconds"},
    {"dhcp.lease_gc_threshold_secs", "CORVELD_DHCP_LEASE_GC_THRESHOLD_SECS", "idle seconds before a DHCP lease becomes garbage-collection eligible"},
    {"metrics.backend", "CORVELD_METRICS_STORE", "metrics backend: \"memory\" or \"clickhouse\""},
    {"metrics.clickhouse_url", "CORVELD_METRICS_CLICKHOUSE_URL", "ClickHouse HTTP base URL (used only when metrics.backend is clickhouse)"},
    {"imds.enabled_default", "CORVELD_IMDS_ENABLED_DEFAULT", "cluster default for config/imds/enabled when no scope pins a value"},
    {"imds.hop_limit_default", "CORVELD_IMDS_HOP_LIMIT_DEFAULT", "cluster default for config/imds/hop-limit when no scope pins one (1..64)"},
    {"reservoir.enabled_default", "CORVELD_RESERVOIR_ENABLED_DEFAULT", "cluster default for bhyve memory reservoir management when a CN has no override"},
    {"reservoir.percent_default", "CORVELD_RESERVOIR_PERCENT_DEFAULT", "cluster default reservoir floor as a fraction of RAM (0.0..1.0) when a CN has no override"},
    {"saga.retention_secs", "CORVELD_SAGA_RETENTION_SECS", "how long terminal sagas stay in FDB before the retention pass deletes them (seconds)"},
    {"placement.profiles", "", "placement strategy profiles + active selection (managed from the Placement console)"},
    {"placement.load_materializer.interval_secs", "CORVELD_PLACEMENT_LOAD_MATERIALIZER_INTERVAL_SECS", "placement load-materializer cadence, in seconds (default 60)"},
    {"placement.load_materializer.staleness_ticks", "CORVELD_PLACEMENT_LOAD_MATERIALIZER_STALENESS_TICKS", "materializer ticks a cn-load-summary row may go un-refreshed before placement treats it as stale (default 3; applied live at pick time)"},
    {"placement.load_materializer.clickhouse_url", "CORVELD_PLACEMENT_LOAD_MATERIALIZER_CLICKHOUSE_URL", "ClickHouse HTTP base URL for the load materializer (falls back to metrics.clickhouse_url)"},
    {"migration.sync_delta_threshold_bytes", "CORVELD_MIGRATION_SYNC_DELTA_THRESHOLD_BYTES", "stop migration sync rounds once a round streams fewer bytes than this (applied live per saga run)"},
    {"migration.max_sync_rounds", "CORVELD_MIGRATION_MAX_SYNC_ROUNDS", "upper bound on incremental sync rounds per migration (applied live per saga run)"},
    {"storage.default_s3_cluster_id", "", "fleet-default StorageCluster ID new tenants bind to; unset means tenants are created without a workspace binding"},
    {"storage.default_workspace_quota_bytes", "", "default quota stamped on a newly-minted dorvad workspace at tenant create (bytes)"},
    {"fdb_reconciler.enabled", "CORVELD_FDB_RECONCILER_ENABLED", "run the FDB declarative reconciler (grows toward control-plane policy; no-op without a policy + standing approval)"},
    {"fdb_reconciler.interval_secs", "CORVELD_FDB_RECONCILER_INTERVAL_SECS", "FDB declarative reconciler cadence, in seconds"},
    {"cert_reconciler.enabled", "CORVELD_CERT_RECONCILER_ENABLED", "run the certificate-manager reconciler (ACME issuance/renewal; inert without a DNS zone with ACME enabled)"},
    {"cert_reconciler.interval_secs", "CORVELD_CERT_RECONCILER_INTERVAL_SECS", "certificate-manager reconciler cadence, in seconds"},
    {"intent_reconciler.enabled", "", "run the intent reconciler (converges the committed cluster intent's post-pivot tail through control-plane operations; inert without a committed intent)"},
    {"intent_reconciler.interval_secs", "", "intent reconciler cadence, in seconds"},
    {"dc.trust_anchors_pem", "", "concatenated PEM of CA material the DC's certificates chain to, distributed to CN agents via the agent-config poll; unset for a public-CA DC"},
    {"cn.root_authorized_keys", "", "openssh public keys (one per line) the agent-config poll writes to /root/.ssh/authorized_keys on every bound CN; unset manages nothing"},
    {"channel.upstream_url", "", "upstream release-channel manifest URL the in-cluster channel publish mirrors from; unset for an air-gapped (image-dir) genesis"},
    {"network.nat_egress_pool", "", "network pool a NAT gateway's egress address is drawn from; unset means no NAT gateway can be created"},
    {"network.gateway_image", "", "the corvel-gateway image NAT gateway and SSH relay zones run, as <uuid>@<stamp>; derived from the in-cluster channel by the intent reconciler; unset means no gateway zone can be materialized"},
    {"network.egress_name_sandboxes", "", "name each sandbox in NAT gateway egress configs so refusals are recorded against the sandbox, not its address; false (the default) records by address; turn on only once every NAT gateway runs a gateway image that reads the id; a change rewrites every active gateway's config"},
    {"image_pins.held", "", "image pin keys the intent reconciler leaves at the operator's value instead of the in-cluster channel's, e.g. [\"network.gateway_image\"]"},
    {"network.floating_ip_pool", "", "network pool a floating IP is drawn from; point it at the same pool as the NAT egress pool to share one public range between both"},
    {"network.external_ip_pool", "", "network pool an external IP is drawn from; its ranges must list the external-ip purpose; unset means no external IP can be allocated"},
    {"dns01.credential_ref", "", "managed-DNS credential reference used to publish ACME DNS-01 challenges; unset writes challenges to the zone's own records (dnsedge) as before"},
    {"dns01.challenge_fqdn", "", "challenge-alias name the parent zone's _acme-challenge CNAME points at, e.g. acme.dc1.example.net"},
    {"dns01.provider_zone", "", "provider-side zone holding the challenge-alias name, e.g. dc1.example.net"},
    {"dns01.provider_zone_id", "", "Cloudflare zone identifier; unused until the Cloudflare provider ships"},
    {"signup.enabled_default", "", "fleet-wide self-signup switch, ANDed with each silo's signup policy; false (the default) closes signup on every silo, applied live"},
    {"relays.portal_readiness_check", "", "believe a portal about its clients only while its health route says it writes X-Forwarded-For itself; true (the default) checks every few seconds, false believes every registered portal; turn off only once no older portal image can be deployed; applied live"},
    {"sandbox.rootfs_image", "", "the guest root filesystem image a sandbox is cloned from, as <uuid>@<stamp>; unset means no sandbox can be created"},
    {"sandbox.code_interpreter_image", "", "the root filesystem image of the built-in code-interpreter template, as <uuid>@<stamp>; unset means that template is not offered"},
    {"sandbox.desktop_image", "", "the root filesystem image of the built-in desktop template, as <uuid>@<stamp>; unset means that template is not offered"},
    {"sandbox.builder_image", "", "the root filesystem image of the built-in builder template, as <uuid>@<stamp>; unset means that template is not offered"},
    {"sandbox.max_per_tenant", "", "most live sandboxes one tenant may hold; applied live per create"},
    {"sandbox.creates_per_minute_per_tenant", "", "most sandbox creates one tenant may make per minute, per control-plane node; applied live"},
    {"sandbox.default_ttl_secs", "", "sandbox lifetime in seconds when a create names none; applied live per create"},
    {"sandbox.max_ttl_secs", "", "longest sandbox lifetime a create may ask for, in seconds; applied live per create"},
    {"sandbox.session_ttl_secs", "", "how long a sandbox session token minted by connect stays valid, in seconds"},
    {"sandbox.pool_depth", "", "booted sandboxes of the default package each sandbox node keeps waiting, each holding its guest memory; 0 turns the pool off (applied live)"},
    {"sandbox.default_package", "", "the sandbox package a create that names none uses, and the one the booted pool keeps; applied live"},
    {"placement.default_vm_traits", "", "traits a VM places by when its package and the operator gave it none, as a JSON object (e.g. {\"pool\":\"vm\"}); empty sends such VMs only to CNs with no traits; applied live"},
    {"placement.platform_disk_class", "", "disk class a load balancer, NAT, NAS or SSH relay zone places by when it names none (generic, ssd, nvme, hdd); set it to the class the CNs' disk-class trait advertises; applied live"},
    {"sandbox.enabled_default", "", "whether a compute node with no per-node override takes sandbox jobs; the node's agent reads it at start"},
    {"sandbox.max_per_node_default", "", "sandboxes a compute node with no per-node override runs at once (1 to 50); the node's agent reads it at start"},
    {"sandbox.reservoir_percent_default", "", "share of physical memory (0.0 to 1.0) a sandbox node with no per-node override holds in the bhyve reservoir for sandbox guests; the node's agent reads it at start"},
    {"storage.nas_gateway_image", "", "the NFS gateway zone image tenant filesystems are served from, as <uuid>@<stamp>; unset means no filesystem can be served"},
    {"api.names", "", "names the front door serves the Cloud API on, e.g. [\"api.dc1.example.net\"]; applied live; at least one while the front door is on"},
    {"preview.domains", "", "sandbox preview domains, primary first; new URLs name the primary, the others are still served; empty turns previews off; applied live"},
}};

/// Each gate's mode key: "off | allowlist | on: " and what the gate governs.
inline constexpr std::array<std::string_view, SANDBOX_GATE_COUNT> FEATURE = {
    "off | allowlist | on: sandbox pause, memory snapshots, memory forks and on_deadline=pause (resume always works); applied live",
    "off | allowlist | on: the desktop template, RDP, screenshots and input; applied live",
    "off | allowlist | on: template builds from a Dockerfile and build-context uploads; applied live",
    "off | allowlist | on: template builds from an OCI image; applied live",
    "off | allowlist | on: template builds from a sandbox snapshot; applied live",
    "off | allowlist | on: domain rules in a sandbox network policy; applied live",
    "off | allowlist | on: the code-interpreter template and the code routes; applied live",
    "off | allowlist | on: port settings, preview URLs and the preview token; previews also need a preview domain; applied live",
    "off | allowlist | on: public preview ports, which need no token; off also makes existing public ports private; applied live",
    "off | allowlist | on: sandbox fork; applied live",
    "off | allowlist | on: port tunnels (port-forward); applied live",
};
// clang-format on

inline constexpr std::string_view FEATURE_TENANTS =
    "tenant ids that get this feature while its mode is allowlist; applied live";

/// The wire name and the description of a plain key, for a record's table.
consteval std::string_view wire_of(ConfigKey::Name name) {
  return PLAIN[size_t(name)].wire;
}
consteval std::string_view of(ConfigKey::Name name) {
  return PLAIN[size_t(name)].description;
}

}  // namespace corvel::store::key_texts
