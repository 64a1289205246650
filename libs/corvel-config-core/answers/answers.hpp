// The answers document: the operator's description of what a setup run is to build.
//
// It may be complete or partial. Reading judges form and type only and keeps every text as written;
// whether the document makes sense is for `validate` and `resolve` to say. What the writer leaves
// out is part of every hash, so a change to these records changes what operators have approved.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-config-core/answers/dns.hpp"
#include "corvel-config-core/answers/network.hpp"
#include "corvel-config-core/answers/node.hpp"
#include "corvel-config-core/answers/services.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/value.hpp"

namespace corvel::config {

/// The cluster that a machine is to join.
struct DatacenterRef {
  std::optional<std::string> rendezvous;
  std::optional<std::string> fingerprint;
  CORVEL_DESCRIBED;
};

/// A data center that does not exist yet.
struct DatacenterDefinition {
  std::optional<std::string> name;
  std::optional<Rendezvous> rendezvous;
  std::map<std::string, Network> networks;
  std::optional<ControlPlanePolicy> control_plane;
  std::optional<DorvaPolicy> dorva;
  std::optional<BooterPolicy> booter;
  std::optional<ClickhousePolicy> clickhouse;
  std::optional<ConsolePolicy> console;
  std::optional<LanPolicy> lan;
  std::vector<std::string> resolvers;
  std::vector<std::string> ntp;
  std::optional<DnsSection> dns;

  bool empty() const { return *this == DatacenterDefinition{}; }

  /// Null when no network has that name.
  const Network* network(std::string_view network_name) const;

  /// Whether the admin network exists only inside the founder host.
  bool is_single_node() const;

  std::optional<std::string> admin_vip() const;
  bool wants_dorva() const { return dorva && dorva->enabled; }
  bool wants_booter() const { return booter && booter->enabled; }
  bool wants_clickhouse() const { return clickhouse && clickhouse->enabled; }

  CORVEL_DESCRIBED;
};

/// Both forms share one object, so that a layer that sets both or neither can still be read and
/// the ambiguity reported precisely.
struct Datacenter {
  std::optional<DatacenterRef> ref;
  DatacenterDefinition definition;
  CORVEL_DESCRIBED;
};

enum class SecretsMode { PromptAtInstall, Sealed, Unknown };
CORVEL_DESCRIBED_ENUM(SecretsMode);

struct SecretsPolicy {
  std::optional<SecretsMode> mode;
  std::vector<std::string> fields;
  CORVEL_DESCRIBED;
};

struct Answers {
  std::optional<std::string> config_version;
  std::optional<Datacenter> datacenter;
  std::vector<NodeSection> nodes;
  std::optional<SecretsPolicy> secrets;

  /// The definition fields; all of them unset when there is no datacenter layer.
  const DatacenterDefinition& definition() const;

  /// Null unless exactly one node section has that `id`.
  const NodeSection* only_node(std::string_view id) const;

  CORVEL_DESCRIBED;
};

/// A fault in the text is reported with its line and column.
Result<Answers> answers_from_text(std::string_view text);
/// The same, giving also the path of each key that no record names, which reading passes over.
Result<Answers> answers_from_text(std::string_view text, std::vector<std::string>& skipped);
Result<Answers> answers_from_value(const record::Value& value);

}  // namespace corvel::config
