/*
 * Describes the answers document to the record library and gives code its lookups and readers. The
 * tables tie each field to its documentation, and the three readers at the end fill an Answers
 * through them, from text or from an already parsed value. The lookups spare callers the optional
 * layers: a missing part comes back as null, false, nothing or an empty definition.
 */
#include "corvel-config-core/answers/answers.hpp"

#include "corvel-config-core/table.hpp"
#include "corvel-record/json.hpp"

namespace corvel::config {

CORVEL_RECORD(
    DatacenterRef, SETUP_RULES,
    doc("The reference form: the existing cluster that a machine is to join."),
    FIELD(rendezvous)
        .doc("Rendezvous address of the existing cluster: an IP address or a DNS name."),
    FIELD(fingerprint)
        .doc("The fingerprint words that the joining node expects of the cluster's answers."));

CORVEL_RECORD(
    DatacenterDefinition, SETUP_RULES,
    doc("The definition form: a data center that this document brings into being."),
    FIELD(name).doc("Data center name."),
    FIELD(rendezvous).doc("Floating cluster service addresses on the admin network."),
    FIELD(networks).omit_empty().doc("Named networks; `admin` is the one reserved name."),
    FIELD(control_plane).doc("What the cluster wants of its control plane."),
    FIELD(dorva).doc("Object-storage policy."), FIELD(booter).doc("Network-boot service policy."),
    FIELD(clickhouse)
        .doc("ClickHouse observability policy: one local instance, explicitly not highly "
             "available."),
    FIELD(console).doc("How a single-node data center's console and sign-in are reached on the "
                       "LAN. Valid only with a host-private admin network."),
    FIELD(lan).doc(
        "A single-node data center's fixed addresses on the LAN; absent means the machine and its "
        "console take theirs from DHCP. Valid only with a host-private admin network."),
    FIELD(resolvers).omit_empty().doc("DNS resolvers for nodes and services."),
    FIELD(ntp).omit_empty().doc("NTP servers."), FIELD(dns).doc("External DNS and ACME intent."));

// The definition is flattened, so its fields stand in the same object as `ref` and not under a key
// of their own.
CORVEL_RECORD(Datacenter, SETUP_RULES,
              doc("The datacenter layer: a definition (genesis) or a reference (join)."),
              FIELD(ref).doc("Reference form: a pointer to an existing cluster."),
              FIELD(definition).flatten());

// Unknown is the catch-all: a mode text that matches no other member is read as Unknown instead of
// failing the document.
CORVEL_ENUM(SecretsMode, doc("How secret values are supplied."),
            MEMBER(PromptAtInstall, "prompt-at-install")
                .doc("Prompt for the values at the confirm gate; the default posture."),
            MEMBER(Sealed, "sealed").doc("Sealed values embedded in the document; an open option."),
            MEMBER(Unknown, "unknown").catch_all().doc(CATCH_ALL));

CORVEL_RECORD(SecretsPolicy, SETUP_RULES,
              doc("Which secrets exist and how they are supplied; never their values."),
              FIELD(mode).doc("How secret values are supplied."),
              FIELD(fields).omit_empty().doc(
                  "The names of the secrets that the executing environment must obtain."));

CORVEL_RECORD(
    Answers, SETUP_RULES, doc("A complete or partial answers document."),
    FIELD(config_version)
        .doc("Document format version. The `0.x` family carries no compatibility promise."),
    FIELD(datacenter)
        .doc("The datacenter layer, in exactly one of two forms: definition (genesis) or reference "
             "(join)."),
    FIELD(nodes).omit_empty().doc(
        "Per-machine sections, declared ahead of time or ad hoc, in the operator's order."),
    FIELD(secrets).doc("Which secrets exist and how they are supplied; never their values."));

// The pointer leads into the `networks` map, so it lives no longer than this definition and that
// entry. Null means that there is no network of this name.
const Network* DatacenterDefinition::network(std::string_view network_name) const {
  auto entry = networks.find(std::string(network_name));
  return entry == networks.end() ? nullptr : &entry->second;
}

// Decided by the admin network's host-private flag and not by the number of node sections. Without
// an admin network the answer is false.
bool DatacenterDefinition::is_single_node() const {
  const Network* admin = network(ADMIN_NETWORK);
  return admin && admin->host_private;
}

std::optional<std::string> DatacenterDefinition::admin_vip() const {
  return rendezvous ? rendezvous->admin_vip : std::nullopt;
}

// Without a datacenter layer this returns a shared empty definition, so callers can read fields
// without a check but cannot tell an absent layer from an empty one. The reference otherwise
// points into this document and must not outlive it.
const DatacenterDefinition& Answers::definition() const {
  static const DatacenterDefinition nothing;
  return datacenter ? datacenter->definition : nothing;
}

// Null both when no node has the id and when several do. With the ids a, b, a, asking for b gives
// the second node, and asking for a gives null.
const NodeSection* Answers::only_node(std::string_view id) const {
  const NodeSection* found = nullptr;
  for (const auto& node : nodes) {
    if (node.id != id) continue;
    // A second match makes the id ambiguous, so neither node is returned rather than the first
    // one.
    if (found) return nullptr;
    found = &node;
  }
  return found;
}

Result<Answers> answers_from_text(std::string_view text) {
  return record::from_json<Answers>(text);
}

// Differs from the overload above in handing the caller's `skipped` list to the reader. On failure
// the partly filled answers are dropped, and only the error is returned.
Result<Answers> answers_from_text(std::string_view text, std::vector<std::string>& skipped) {
  Answers answers;
  TRY(record::read_json(text, answers, skipped));
  return answers;
}

Result<Answers> answers_from_value(const record::Value& value) {
  return record::from_value<Answers>(value);
}

}  // namespace corvel::config
