#include "corveladm/commands/setup/profile.hpp"

#include "corvel-base/text_input.hpp"
#include "corvel-record/table.hpp"
#include "corvel-record/toml.hpp"

namespace corveladm::setup {

CORVEL_RECORD(SetupConfig, deny_unknown, omit_absent, FIELD(profile), FIELD(controller_nic_tag),
              FIELD(nic_tag), FIELD(netmask), FIELD(gateway), FIELD(resolver), FIELD(fdb_ip),
              FIELD(corveld_ip), FIELD(corveld_admin_ip), FIELD(dorvad_ips), FIELD(booter_ip),
              FIELD(dorvad_nodes), FIELD(replication), FIELD(clickhouse_ip), FIELD(with_dorvad),
              FIELD(with_booter), FIELD(with_clickhouse), FIELD(fdb_memory_gb), FIELD(fdb_disk_gb),
              FIELD(corveld_memory_gb), FIELD(corveld_disk_gb), FIELD(clickhouse_memory_gb),
              FIELD(clickhouse_disk_gb), FIELD(channel_url), FIELD(channel),
              FIELD(insecure_issuer));

Result<SetupConfig> parse_setup_config(std::string_view text, const Path& path) {
  return record::from_toml<SetupConfig>(text).context("parsing {}", path);
}

Result<SetupConfig> read_setup_config(const Path& path) {
  const auto text = TRY(read_text(path).context("reading config {}", path));
  return parse_setup_config(text, path);
}

}  // namespace corveladm::setup
