// The options of one setup run, as every road through setup carries them: filled from the
// command line, or lowered from an approved answers plan, and then resolved into a bootstrap plan.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/file.hpp"
#include "corveladm/names.hpp"

namespace corveladm::setup {

/// Which of the three run commands was given.
enum class SetupPhase : uint8_t {
  Apply,      ///< genesis bootstrap, then converge, in one run
  Bootstrap,  ///< genesis only; ends by telling the operator to converge
  Converge,   ///< an existing data center toward its plan
};

enum class Dns01Kind : uint8_t { GandiLivedns, Cloudflare, Unknown };

/// Where DNS-01 challenges are answered. `credential` names the filed token, never the token.
struct Dns01Provider {
  std::string zone;
  std::string challenge_fqdn;
  std::string credential;
  Dns01Kind kind = Dns01Kind::Unknown;
};

/// The command line fills every field but the lowered-only ones (its grammar is in run_args.cpp);
/// lowering an approved answers plan fills them all.
struct SetupOpts {
  // Plan-shaping knobs: refused together with an answers document.
  /// The TOML profile's path, as given: an empty one is refused when it is read.
  std::optional<std::string> config;
  std::optional<std::string> corveld_admin_ip;
  std::vector<std::string> dorvad_ips;
  std::optional<uint64_t> dorvad_nodes;
  std::optional<uint64_t> replication;
  std::optional<std::string> clickhouse_ip;
  std::optional<std::string> netmask;
  std::optional<std::string> gateway;
  std::optional<std::string> resolver;
  std::optional<std::string> nic_tag;
  std::optional<std::string> profile;
  std::optional<std::string> controller_nic_tag;
  std::optional<std::string> fdb_secret;
  std::optional<uint64_t> fdb_memory_gb;
  std::optional<uint64_t> fdb_disk_gb;
  std::optional<uint64_t> corveld_memory_gb;
  std::optional<uint64_t> corveld_disk_gb;
  std::optional<uint64_t> clickhouse_memory_gb;
  std::optional<uint64_t> clickhouse_disk_gb;
  bool with_dorvad = false;
  bool with_clickhouse = false;
  bool no_clickhouse = false;

  // Control-network addresses of an answers document without an infra range.
  std::optional<std::string> fdb_ip;
  std::optional<std::string> corveld_ip;

  // Inputs, artifact source and switches, on both roads.
  std::optional<Path> answers;
  std::optional<Path> facts;
  std::optional<std::string> channel_url;
  std::optional<std::string> channel;
  std::optional<Path> image_dir;
  bool insecure_issuer = false;
  bool dry_run = false;
  bool yes = false;
  bool force_skip_dns_preflight = false;
  bool force_skip_cert_gate = false;

  // Only an approved answers plan fills these.
  std::optional<uint64_t> dorvad_memory_gb;
  std::optional<uint64_t> dorvad_disk_gb;
  /// The first and the last address.
  std::optional<std::array<std::string, 2>> infra_range;
  std::optional<std::string> host_private_cidr;
  std::optional<std::string> console_name;
  std::optional<std::string> dorva_cluster_name;
  std::optional<std::string> booter_ip;
  std::optional<Dns01Provider> dns01_provider;
  bool with_booter = false;

  /// The options of `setup apply`, `bootstrap` and `converge`, all three the same.
  void declare(Args& a);

  /// The names of the plan-shaping knobs that are set, in the order of the help.
  std::vector<std::string_view> plan_knobs() const;
};

}  // namespace corveladm::setup
