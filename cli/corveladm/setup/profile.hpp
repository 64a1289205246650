// The setup profile: a TOML file that a flag-derived run names with --config, holding the same
// settings as most of the run's flags, so that a run can be repeated without retyping them. Flags
// win over it; plan resolution applies the defaults, the file itself has none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/file.hpp"
#include "corvel-record/described.hpp"
#include "corveladm/names.hpp"

namespace corveladm::setup {

/// Every key is optional; any other key, and a key given twice, is refused. A switch that is
/// absent counts as false.
struct SetupConfig {
  std::optional<std::string> profile;
  std::optional<std::string> controller_nic_tag;
  std::optional<std::string> nic_tag;
  std::optional<std::string> netmask;
  std::optional<std::string> gateway;
  std::optional<std::string> resolver;
  std::optional<std::string> fdb_ip;
  std::optional<std::string> corveld_ip;
  std::optional<std::string> corveld_admin_ip;
  std::optional<std::vector<std::string>> dorvad_ips;
  std::optional<std::string> booter_ip;
  std::optional<uint64_t> dorvad_nodes;
  std::optional<uint64_t> replication;
  std::optional<std::string> clickhouse_ip;
  std::optional<bool> with_dorvad;
  std::optional<bool> with_booter;
  std::optional<bool> with_clickhouse;
  std::optional<uint64_t> fdb_memory_gb;
  std::optional<uint64_t> fdb_disk_gb;
  std::optional<uint64_t> corveld_memory_gb;
  std::optional<uint64_t> corveld_disk_gb;
  std::optional<uint64_t> clickhouse_memory_gb;
  std::optional<uint64_t> clickhouse_disk_gb;
  std::optional<std::string> channel_url;
  std::optional<std::string> channel;
  std::optional<bool> insecure_issuer;
  CORVEL_DESCRIBED;
};

/// Reads the whole file ("reading config PATH") and parses it ("parsing PATH", above the
/// reader's message with its line and column).
Result<SetupConfig> read_setup_config(const Path& path);

/// The same from text already read; `path` only names the file in the error. Every value that the
/// run could not use is refused here, with its key (`check_setup_config`).
Result<SetupConfig> parse_setup_config(std::string_view text, const Path& path);

/// Refuses an address, mask, NIC tag or channel that is not one, and a size of 0 or one too large
/// to count in bytes.
Result<> check_setup_config(const SetupConfig& config);

}  // namespace corveladm::setup
