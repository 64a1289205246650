// The options of a setup run. Every phase takes the same ones, so that a later phase can resume
// the work of an earlier one with exactly its inputs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/file.hpp"
#include "corveladm/names.hpp"

namespace corveladm::commands {

struct SetupRunArgs {
  std::optional<Path> answers;
  std::optional<Path> facts;
  std::optional<std::string> config;
  std::optional<std::string> fdb_ip;
  std::optional<std::string> corveld_ip;
  std::optional<std::string> corveld_admin_ip;
  bool insecure_issuer = false;
  std::vector<std::string> dorvad_ip;
  std::optional<uint64_t> dorvad_nodes;
  std::optional<uint64_t> replication;
  std::optional<std::string> clickhouse_ip;
  std::optional<std::string> netmask;
  std::optional<std::string> gateway;
  std::optional<std::string> resolver;
  std::optional<std::string> nic_tag;
  std::optional<std::string> profile;
  std::optional<std::string> controller_nic_tag;
  std::optional<std::string> channel_url;
  std::optional<std::string> channel;
  std::optional<Path> image_dir;
  bool with_dorvad = false;
  bool with_clickhouse = false;
  bool no_clickhouse = false;
  std::optional<std::string> fdb_secret;
  std::optional<uint64_t> fdb_memory_gb;
  std::optional<uint64_t> fdb_disk_gb;
  std::optional<uint64_t> corveld_memory_gb;
  std::optional<uint64_t> corveld_disk_gb;
  std::optional<uint64_t> clickhouse_memory_gb;
  std::optional<uint64_t> clickhouse_disk_gb;
  bool dry_run = false;
  bool yes = false;
  bool force_skip_dns_preflight = false;
  bool force_skip_cert_gate = false;

  void declare(Args& a);
};

}  // namespace corveladm::commands
