/*
 * Turns the text of a TOML setup profile into a SetupConfig whose checked values a run can use.
 * Reading hands the text to parsing, and parsing hands the result to the value checks, so both
 * ways in apply the same rules. The first failure ends the chain, and each stage puts the path
 * into its error. Nothing here fills in a missing setting.
 */
#include "corveladm/setup/profile.hpp"

#include "corvel-base/text_input.hpp"
#include "corvel-record/table.hpp"
#include "corvel-record/toml.hpp"
#include "corveladm/setup/value_checks.hpp"

namespace corveladm::setup {

// Under deny_unknown a member of SetupConfig that is not listed here would have its key refused as
// unknown, so a new setting needs both entries.
CORVEL_RECORD(SetupConfig, deny_unknown, omit_absent, FIELD(profile), FIELD(controller_nic_tag),
              FIELD(nic_tag), FIELD(netmask), FIELD(gateway), FIELD(resolver), FIELD(fdb_ip),
              FIELD(corveld_ip), FIELD(corveld_admin_ip), FIELD(dorvad_ips), FIELD(booter_ip),
              FIELD(dorvad_nodes), FIELD(replication), FIELD(clickhouse_ip), FIELD(with_dorvad),
              FIELD(with_booter), FIELD(with_clickhouse), FIELD(fdb_memory_gb), FIELD(fdb_disk_gb),
              FIELD(corveld_memory_gb), FIELD(corveld_disk_gb), FIELD(clickhouse_memory_gb),
              FIELD(clickhouse_disk_gb), FIELD(channel_url), FIELD(channel),
              FIELD(insecure_issuer));

Result<> check_setup_config(const SetupConfig& config) {
  // An absent key passes; a present one is checked under its own name, which the refusal can then
  // quote.
  const auto each = [](std::string_view key, const std::optional<std::string>& value,
                       Result<> (*check)(std::string_view, std::string_view)) -> Result<> {
    return value ? check(key, *value) : Result<>();
  };
  TRY(each("netmask", config.netmask, check_netmask));
  for (const auto& [key, value] : {std::pair{"gateway", &config.gateway},
                                   {"resolver", &config.resolver},
                                   {"corveld_ip", &config.corveld_ip},
                                   {"corveld_admin_ip", &config.corveld_admin_ip},
                                   {"booter_ip", &config.booter_ip},
                                   {"clickhouse_ip", &config.clickhouse_ip}})
    TRY(each(key, *value, check_ipv4));
  // Not held to check_ipv4, since this value may name several peers of a running cluster.
  TRY(each("fdb_ip", config.fdb_ip, check_fdb_peers));
  // An absent list becomes an empty one, so the loop does not run.
  for (const auto& address : config.dorvad_ips.value_or(std::vector<std::string>{}))
    TRY(check_ipv4("dorvad_ips", address));
  TRY(each("nic_tag", config.nic_tag, check_nic_tag));
  TRY(each("controller_nic_tag", config.controller_nic_tag, check_nic_tag));
  TRY(each("channel", config.channel, check_channel_name));
  // The test is for presence, not for the number: fdb_disk_gb = 0 still reaches check_gib, which
  // refuses it.
  for (const auto& [key, value] : {std::pair{"fdb_memory_gb", &config.fdb_memory_gb},
                                   {"fdb_disk_gb", &config.fdb_disk_gb},
                                   {"corveld_memory_gb", &config.corveld_memory_gb},
                                   {"corveld_disk_gb", &config.corveld_disk_gb},
                                   {"clickhouse_memory_gb", &config.clickhouse_memory_gb},
                                   {"clickhouse_disk_gb", &config.clickhouse_disk_gb}})
    if (*value) TRY(check_gib(key, **value));
  return {};
}

Result<SetupConfig> parse_setup_config(std::string_view text, const Path& path) {
  auto config = TRY(record::from_toml<SetupConfig>(text).context("parsing {}", path));
  TRY(check_setup_config(config).context("profile {}", path));
  return config;
}

Result<SetupConfig> read_setup_config(const Path& path) {
  const auto text = TRY(read_text(path).context("reading config {}", path));
  return parse_setup_config(text, path);
}

}  // namespace corveladm::setup
