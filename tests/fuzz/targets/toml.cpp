// TOML documents, as the generic value and as records of every form that a plan uses. The input is
// the document.

#include "corvel-record/toml.hpp"

#include "corvel-base/address.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "fuzz/target.hpp"

namespace corvel::fuzz {
namespace {

struct Network {
  std::string nic_tag;
  uint16_t vlan_id = 0;
  std::optional<Ipv4Addr> gateway;
  std::vector<Ipv4Addr> resolvers;
  CORVEL_DESCRIBED;
};

struct Member {
  Uuid cn_uuid;
  std::map<std::string, std::string> labels;
  CORVEL_DESCRIBED;
};

struct Plan {
  uint32_t version = 0;
  std::optional<double> ratio;
  Network control_network;
  std::vector<Member> node;
  CORVEL_DESCRIBED;
};

CORVEL_RECORD(Network, deny_unknown, FIELD(nic_tag), FIELD(vlan_id).defaulted(), FIELD(gateway),
              FIELD(resolvers).omit_empty());
// Keys other than `cn_uuid` are gathered into `labels`, so `rack = "r1"` in a node becomes the
// label `rack`. That is why this record, unlike the other two, does not deny unknown keys.
CORVEL_RECORD(Member, FIELD(cn_uuid), FIELD(labels).flatten());
CORVEL_RECORD(Plan, deny_unknown, FIELD(version), FIELD(ratio), FIELD(control_network),
              FIELD(node));

/// A failure shows its place in the document, or names none.
void require_placed(const Error& error) {
  const auto* cause = error.find<record::ReadError>();
  require(cause != nullptr, "a failure says why", error.message());
  bool is_framed = error.message().starts_with("TOML parse error at line ");
  require(is_framed == (cause->line != 0), "a failure with a place shows it", error.message());
}

}  // namespace

void try_input(std::string_view input) {
  const auto value = record::from_toml(input);
  if (!value) return require_placed(value.error());
  const auto json = record::to_json(*value);
  require(record::from_json(json).ok() == *value, "the value reads back from its JSON", json);

  // The plan is read from the text again, not from `value`, so a document that is good TOML but no
  // plan, such as one without `version`, has its error checked for a place too.
  const auto plan = record::from_toml<Plan>(input);
  if (!plan) return require_placed(plan.error());
  const auto written = record::to_json(*plan);
  require(record::from_json<Plan>(written).ok() == *plan, "a plan reads back equal", written);
}

}  // namespace corvel::fuzz
