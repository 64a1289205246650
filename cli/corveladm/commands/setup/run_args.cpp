#include "corvel-args/command.hpp"
#include "corveladm/commands/infra/zone_inputs.hpp"
#include "corveladm/setup/opts.hpp"

namespace corveladm::setup {

using commands::add_zone_size;

void SetupOpts::declare(Args& a) {
  a.add(answers, "--answers <FILE>",
        "Durable operator intent: a config-core *answers* document (JSON). Resolve it against this "
        "machine's facts, preview the plan, show the fingerprint words to approve, then lower the "
        "approved plan to a setup plan (on the etherstub when the admin network is host-private) "
        "and apply it (Path A of docs/design/installer-executor-seam.md). The plan-shaping flags "
        "below describe the flag-derived plan and cannot be combined with this");
  a.add(facts, "--facts <FILE>",
        "A captured facts snapshot (JSON) to resolve `--answers` against, for off-node preview and "
        "a reproducible gate. Omit to gather facts live from this machine. Requires `--answers`")
      .needs(answers);
  a.add(config, "--config <CONFIG>",
        "TOML config with per-zone IPs / nic_tag / gateway (flags win)");
  a.add(fdb_ip, "--fdb-ip <FDB_IP>",
        "Legacy FDB control-net IP. Answers with admin.infra_range derive it");
  a.add(corveld_ip, "--corveld-ip <CORVELD_IP>",
        "Legacy corveld control-net IP. Answers with admin.infra_range derive it");
  a.add(corveld_admin_ip, "--corveld-admin-ip <IP>",
        "poc: STATIC admin-net IP for corveld's reachability NIC, so the admin UI/API get a "
        "stable, routable URL. Omit for a DHCP lease");
  a.add(insecure_issuer, "--insecure-issuer",
        "Accept a plaintext SSO issuer (no `dns` block, or DNS without ACME). The issuer is "
        "immutable once a realm is seeded, so without a DNS name it dies with the founder zone and "
        "SSO cannot be recovered. Throwaway labs only; password login is unaffected");
  a.add(dorvad_ips, "--dorvad-ip <DORVAD_IP>",
        "dorvad (S3) zone IP; repeat for a multinode cluster (with --with-dorvad)");
  a.add(dorvad_nodes, "--dorvad-nodes <DORVAD_NODES>",
        "Number of dorvad nodes to provision, auto-allocating their IPs from free addresses on the "
        "control network (with --with-dorvad). An alternative to repeating --dorvad-ip; the two "
        "are mutually exclusive")
      .conflicts_with(dorvad_ips);
  a.add(replication, "--replication <REPLICATION>",
        "Byte-plane replication factor. Default: 1 for <3 nodes, 3 at >=3; refused if >=2 with <3 "
        "nodes");
  a.add(clickhouse_ip, "--clickhouse-ip <CLICKHOUSE_IP>",
        "clickhouse zone admin IP (with --with-clickhouse)");
  a.add(netmask, "--netmask <NETMASK>", "Admin-net mask (default 255.255.255.0)");
  a.add(gateway, "--gateway <GATEWAY>", "Admin-net gateway (omitted if unset)");
  a.add(resolver, "--resolver <RESOLVER>", "DNS resolver for the zones (optional)");
  a.add(nic_tag, "--nic-tag <NIC_TAG>",
        "nic_tag for corveld's off-box admin NIC (poc; default admin)");
  a.add(profile, "--profile <PROFILE>",
        "Control-plane profile: `poc` (default; host-private etherstub, zero IPs to pick) or "
        "`production` (control net on --controller-nic-tag)");
  a.add(controller_nic_tag, "--controller-nic-tag <CONTROLLER_NIC_TAG>",
        "production: the private control-network nic_tag (a firewalled VLAN spanning the control "
        "CNs). Implies --profile production");
  a.add(channel_url, "--channel-url <CHANNEL_URL>", "Override the channel manifest URL");
  a.add(channel, "--channel <CHANNEL>",
        "Named channel shorthand (`edge`, `stable`, …); `--channel-url` wins");
  a.add(image_dir, "--image-dir <DIR>",
        "Dev / air-gapped: install zone images (and agents) from this local directory of built "
        "artifacts instead of the signed release channel. Images: `<name>.imgmanifest`/`.json` + "
        "`<name>.zfs.gz`; agents: `<name>-<stamp>.tar.gz` (e.g. `corvelagent-*.tar.gz`). Bypasses "
        "the channel fetch + signature check; `--channel`/`--channel-url` ignored");
  a.add(with_dorvad, "--with-dorvad", "Also provision the dorvad (S3) zone");
  a.add(with_clickhouse, "--with-clickhouse",
        "Also provision the clickhouse (metrics) zone (on by default in poc)");
  a.add(no_clickhouse, "--no-clickhouse",
        "Do NOT provision clickhouse (it is on by default in poc)");
  a.add(fdb_secret, "--fdb-secret <FDB_SECRET>",
        "Pin the FDB cluster secret (default: freshly generated)");
  add_zone_size(a, {"fdb", "corvel-fdb0", "scales with host RAM", "20"}, fdb_memory_gb,
                fdb_disk_gb);
  add_zone_size(a, {"corveld", "corvel-corveld", "4", "20"}, corveld_memory_gb, corveld_disk_gb);
  add_zone_size(a, {"clickhouse", "corvel-clickhouse", "8", "40"}, clickhouse_memory_gb,
                clickhouse_disk_gb);
  a.add(dry_run, "--dry-run", "Print payloads + planned actions; change nothing");
  a.add(yes, "--yes",
        "Skip the confirmation prompt when a re-apply would reprovision or restart existing zones "
        "(for automation)")
      .alias("--force");
  a.add(force_skip_dns_preflight, "--force-skip-dns-preflight",
        "Proceed past a failed DNS delegation preflight / serving qualification. For operators who "
        "know the parent-zone records are still propagating; DNS and certificate issuance will not "
        "work until the delegation matches the plan");
  a.add(force_skip_cert_gate, "--force-skip-cert-gate",
        "Proceed past the genesis certificate-issuance gate when the answers request ACME but no "
        "wildcard bundle was issued within the wait budget. The cluster comes up without TLS until "
        "the certificate reconciler succeeds on its own");
}

}  // namespace corveladm::setup
