// The whole editable state of one interview: every answer as it was typed, picked or toggled, and
// where the operator is. Nothing here is trimmed or validated; everything else is derived from it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/answers/mode.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-config-tui/model/profile.hpp"
#include "corvel-record/value.hpp"

namespace corvel::config::tui {

enum class StepKind { Mode, Hardware, Policy, Network, Services, Cluster, Node, Review };

std::string_view step_name(StepKind step);

/// The networks that the form knows. A node's NIC roles go by the same names.
enum NetIndex : size_t { ADMIN, UNDERLAY, EXTERNAL };
inline constexpr std::array<const char*, 3> NETWORK_NAMES = {"admin", "underlay", "external"};

struct RangeFields {
  std::string start;
  std::string end;
};

struct NetFields {
  std::string cidr;
  std::string gateway;
  std::string vlan;
  std::string mtu;
  RangeFields provision;
};

/// Where the services of the admin network live.
struct AdminServices {
  std::string rendezvous_vip;
  RangeFields infra;
  RangeFields cn;
  RangeFields pxe;
};

struct NetworkForm {
  std::array<NetFields, 3> nets;
  AdminServices services;
  std::string rendezvous_dns;
  std::string external_reserved;
  RangeFields external_infra;
  std::string resolvers = "1.1.1.1, 8.8.8.8";
  std::string ntp = "pool.ntp.org";

  /// Whether blank infrastructure and CN ranges are derived. A loaded document keeps them blank.
  bool derive_admin_services = true;

  /// Loaded only. Such an admin network allows no rendezvous, no joining nodes and no NIC, and the
  /// form has no way to take away what it derives, so it derives none of them.
  bool admin_host_private = false;

  /// What the admin CIDR suggests; all blank when it cannot be read or is private to the host.
  AdminServices admin_auto_defaults() const;
};

/// Once loaded or toggled, a service has a section in the document even while it is off.
struct ServiceSwitch {
  bool enabled = false;
  bool declared = false;

  void toggle() { *this = {.enabled = !enabled, .declared = true}; }
  bool written() const { return enabled || declared; }
};

/// The machine on which the interview runs. It informs the operator, and never enters the document.
struct FactsContext {
  Facts facts;
  std::string facts_hash;
  std::string source;  ///< Where the snapshot came from, for the operator.

  FactsContext(Facts facts, std::string source);

  std::optional<std::string> server_uuid() const;
};

/// Members of a loaded document for which the form has no field, by JSON Pointer.
using Preserved = std::vector<std::pair<std::string, record::Value>>;

struct InterviewState {
  std::optional<Mode> mode;
  size_t step = 0;
  size_t focus = 0;
  size_t cursor = 0;  ///< In characters, not bytes.
  std::optional<FactsContext> facts;
  std::string name;

  FaultTolerance fault_tolerance = FaultTolerance::OneNode;
  bool control_plane_declared = true;
  std::string seats_override;
  std::string min_domains;
  std::string failure_domains;

  /// A standalone node keeps its disk estimates in the first profile. While the mode is on one side
  /// of standalone, the other side's profiles wait in `stashed_profiles`.
  std::vector<Profile> profiles;
  std::vector<Profile> stashed_profiles;

  NetworkForm net;
  bool admin_declared = true;
  bool underlay_enabled = true;
  bool external_enabled = false;

  ServiceSwitch dorva;
  std::string dorva_cluster_name;
  std::optional<FaultTolerance> dorva_fault_tolerance;
  ServiceSwitch booter;
  std::string booter_instances;
  std::optional<PiSourceName> pi_source;
  std::string pi_stamp;
  ServiceSwitch clickhouse;

  bool external_dns_enabled = false;
  std::string dns_domain;
  std::string nameservers;
  ServiceSwitch acme;
  AcmeDirectory acme_directory;
  std::string acme_contact;
  std::optional<DnsProviderSection> dns01_provider;  ///< Loaded only.

  std::string rendezvous;
  std::string expected_words;

  std::string hostname;
  std::optional<PoolLayout> standalone_layout;
  std::optional<uint32_t> standalone_spares;  ///< Loaded only.
  std::optional<std::string> external_nic;    ///< A MAC; unset takes any NIC whose link is up.

  bool secrets_declared = true;
  SecretsMode secrets_mode = SecretsMode::PromptAtInstall;
  std::vector<std::string> secret_fields = {"root_password"};

  std::string config_version = "0.1";
  Preserved preserved;

  /// Those of genesis until a mode is chosen.
  std::span<const StepKind> steps() const;
  StepKind current_step() const;

  /// The seats that the fault tolerance needs, or the override if that is more.
  uint32_t cp_seats() const;
  uint64_t total_nodes() const;

  /// The profile's, except that a standalone node has a layout field of its own.
  zfs::Recommendation recommendation(const Profile& profile) const;
  double usable_gb_estimate() const;

  /// The name as it serves in ids and file names.
  std::string safe_name() const;
  std::string suggested_file_name() const;
};

/// The 2f+1 seats of a fault tolerance. One that this version does not know counts as one-node.
uint32_t seat_floor(FaultTolerance tolerance);

}  // namespace corvel::config::tui
