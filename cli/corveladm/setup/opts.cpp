#include "corveladm/setup/opts.hpp"

#include <utility>

namespace corveladm::setup {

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
