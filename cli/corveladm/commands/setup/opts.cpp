#include "corveladm/commands/setup/opts.hpp"

#include <utility>

#include "corveladm/commands/setup/run_args.hpp"

namespace corveladm::setup {

SetupOpts SetupOpts::from_args(const commands::SetupRunArgs& args) {
  SetupOpts opts;
  if (args.config) opts.config = Path(*args.config);
  opts.corveld_admin_ip = args.corveld_admin_ip;
  opts.dorvad_ips = args.dorvad_ip;
  opts.dorvad_nodes = args.dorvad_nodes;
  opts.replication = args.replication;
  opts.clickhouse_ip = args.clickhouse_ip;
  opts.netmask = args.netmask;
  opts.gateway = args.gateway;
  opts.resolver = args.resolver;
  opts.nic_tag = args.nic_tag;
  opts.profile = args.profile;
  opts.controller_nic_tag = args.controller_nic_tag;
  opts.fdb_secret = args.fdb_secret;
  opts.fdb_memory_gb = args.fdb_memory_gb;
  opts.fdb_disk_gb = args.fdb_disk_gb;
  opts.corveld_memory_gb = args.corveld_memory_gb;
  opts.corveld_disk_gb = args.corveld_disk_gb;
  opts.clickhouse_memory_gb = args.clickhouse_memory_gb;
  opts.clickhouse_disk_gb = args.clickhouse_disk_gb;
  opts.with_dorvad = args.with_dorvad;
  opts.with_clickhouse = args.with_clickhouse;
  opts.no_clickhouse = args.no_clickhouse;
  opts.fdb_ip = args.fdb_ip;
  opts.corveld_ip = args.corveld_ip;
  opts.answers = args.answers;
  opts.facts = args.facts;
  opts.channel_url = args.channel_url;
  opts.channel = args.channel;
  opts.image_dir = args.image_dir;
  opts.insecure_issuer = args.insecure_issuer;
  opts.dry_run = args.dry_run;
  opts.yes = args.yes;
  opts.force_skip_dns_preflight = args.force_skip_dns_preflight;
  opts.force_skip_cert_gate = args.force_skip_cert_gate;
  return opts;
}

std::vector<std::string_view> SetupOpts::plan_knobs() const {
  const std::pair<std::string_view, bool> knobs[] = {
      {"--config", config.has_value()},
      {"--corveld-admin-ip", corveld_admin_ip.has_value()},
      {"--dorvad-ip", !dorvad_ips.empty()},
      {"--dorvad-nodes", dorvad_nodes.has_value()},
      {"--replication", replication.has_value()},
      {"--clickhouse-ip", clickhouse_ip.has_value()},
      {"--netmask", netmask.has_value()},
      {"--gateway", gateway.has_value()},
      {"--resolver", resolver.has_value()},
      {"--nic-tag", nic_tag.has_value()},
      {"--profile", profile.has_value()},
      {"--controller-nic-tag", controller_nic_tag.has_value()},
      {"--fdb-secret", fdb_secret.has_value()},
      {"--fdb-memory", fdb_memory_gb.has_value()},
      {"--fdb-disk", fdb_disk_gb.has_value()},
      {"--corveld-memory", corveld_memory_gb.has_value()},
      {"--corveld-disk", corveld_disk_gb.has_value()},
      {"--clickhouse-memory", clickhouse_memory_gb.has_value()},
      {"--clickhouse-disk", clickhouse_disk_gb.has_value()},
      {"--with-dorvad", with_dorvad},
      {"--with-clickhouse", with_clickhouse},
      {"--no-clickhouse", no_clickhouse},
  };

  std::vector<std::string_view> given;
  for (auto [name, is_given] : knobs) {
    if (is_given) given.push_back(name);
  }
  return given;
}

}  // namespace corveladm::setup
