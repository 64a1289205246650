/*
 * Collects the findings of one answers document and, apart from them, the gaps that keep a draft
 * from being installed. validate runs its checks in sequence into one shared Findings, and a
 * failed check does not keep the next from running. The checks that read the datacenter definition
 * run only for a document in definition form. draft_gaps first derives the mode and then looks for
 * what that mode needs, while install_ready demands that both results are clear.
 */
#include "corvel-config-core/validate/validate.hpp"

#include "corvel-base/unicode.hpp"
#include "corvel-config-core/answers/mode.hpp"
#include "corvel-config-core/answers/paths.hpp"
#include "corvel-config-core/codes.hpp"
#include "corvel-config-core/validate/checks.hpp"

namespace corvel::config {
namespace {

// Only the prefix is tested: "0.9" passes, while "1.0" and a bare "0" are unrecognized.
void check_version(const Answers& answers, Findings& findings) {
  auto path = Pointer() / "config_version";
  if (!answers.config_version) {
    findings.add(codes::VERSION_MISSING, path, "config_version is missing");
  } else if (!answers.config_version->starts_with("0.")) {
    findings.add(codes::VERSION_UNRECOGNIZED, path,
                 "config_version {} is not a recognized 0.x version (D10)",
                 quote(*answers.config_version));
  }
}

// Derives the mode just for the error it may give; the mode itself is dropped. Each kind of error
// becomes one finding, on the node list or on the datacenter layer.
void check_form(const Answers& answers, Findings& findings) {
  auto mode = derive_mode(answers);
  if (mode) return;

  // The cause is dereferenced unchecked, so every failure of derive_mode has to carry a ModeError.
  // A new kind needs a case here, or it would pass without a finding.
  switch (mode.error().cause<ModeError>()->kind) {
    case ModeError::Kind::StandaloneNodeCount:
      return findings.add(
          codes::MODE_STANDALONE_NODE_COUNT, nodes_path(),
          "no datacenter layer and {} node sections; standalone requires exactly one",
          answers.nodes.size());
    case ModeError::Kind::BothForms:
      return findings.add(
          codes::MODE_AMBIGUOUS_DATACENTER_FORM, datacenter_path(),
          "datacenter layer sets both the reference and definition forms; a document claims the "
          "datacenter exists or that it does not, never both (§4.1)");
    case ModeError::Kind::EmptyLayer:
      return findings.add(codes::MODE_EMPTY_DATACENTER, datacenter_path(),
                          "datacenter layer is present but empty: use the definition form "
                          "(genesis), the reference form (join), or omit it (standalone)");
  }
}

void check_batch(const Answers& answers, Findings& findings) {
  // A reference-form document with one node is an ordinary join; the finding starts at two.
  if (!answers.datacenter || !answers.datacenter->ref || answers.nodes.size() < 2) return;

  findings.add(codes::JOIN_BATCH_PRE_DECLARATION, nodes_path(),
               "{} node sections in a reference-form document: this is a batch pre-declaration for "
               "cluster submission, not a document to execute on a machine (§4.1)",
               answers.nodes.size());
}

void add_gap(const Pointer& path, std::string_view requirement, Findings& gaps) {
  gaps.add(codes::DRAFT_MISSING_FIELD, path, "install-ready for this mode requires {}",
           requirement);
}

// The four tests are independent, so a definition with none of these answers gives four gaps, or
// three if it counts as single-node.
void find_genesis_gaps(const DatacenterDefinition& datacenter, Findings& gaps) {
  if (!datacenter.name) add_gap(datacenter_path() / "name", "a datacenter name", gaps);

  const Network* admin = datacenter.network(ADMIN_NETWORK);
  // A missing admin network and one without a CIDR both lead to the cidr path, the field that has
  // to be filled in.
  if (!admin || !admin->cidr) {
    add_gap(network_path(ADMIN_NETWORK) / "cidr",
            "an admin network with a CIDR (§4.1: admin is the reserved role)", gaps);
  }

  const auto& rendezvous = datacenter.rendezvous;
  // Either a VIP or a DNS name is enough, and a single-node datacenter needs neither.
  bool reachable = rendezvous && (rendezvous->admin_vip || rendezvous->dns);
  if (!reachable && !datacenter.is_single_node()) {
    add_gap(datacenter_path() / "rendezvous", "a rendezvous address (VIP and/or DNS, §8.2)", gaps);
  }

  if (!datacenter.control_plane || !datacenter.control_plane->seats) {
    add_gap(datacenter_path() / "control_plane" / "seats", "a control-plane seat count", gaps);
  }
}

}  // namespace

// A layer without a ref counts as definition form even when it is empty. A layer that sets both
// forms has a ref, so its definition checks are skipped and check_form reports the conflict.
bool is_definition_form(const Answers& answers) {
  return answers.datacenter && !answers.datacenter->ref;
}

void report_unknown_value(const Pointer& path, std::string_view noun, Findings& findings) {
  findings.add(codes::ENUM_UNKNOWN_VALUE, path, "unrecognized {} (forward-compat catch-all)", noun);
}

void validate(const Answers& answers, Findings& findings) {
  check_version(answers, findings);
  check_form(answers, findings);
  if (is_definition_form(answers)) check_definition(answers.definition(), findings);
  check_nodes(answers, findings);

  // The form is tested a second time to keep the order of findings: check_definition comes before
  // check_nodes and these come after it. Merging the two blocks would reorder the result.
  if (is_definition_form(answers)) {
    check_dns(answers, findings);
    check_control_plane(answers, findings);
    check_dorva(answers, findings);
    check_booter(answers, findings);
    check_host_private(answers, findings);
  }

  check_node_addresses(answers, findings);
  if (answers.secrets) {
    check_known(answers.secrets->mode, Pointer() / "secrets" / "mode", "secrets mode", findings);
  }
  check_batch(answers, findings);
}

std::vector<Finding> validate(const Answers& answers) {
  Findings findings;
  validate(answers, findings);
  return std::move(findings).take();
}

std::vector<Finding> draft_gaps(const Answers& answers) {
  Findings gaps;
  // A failed derivation leaves the optional empty, which equals none of the modes below, so the
  // result has no gaps.
  auto mode = derive_mode(answers).ok();

  if (mode == Mode::Genesis) find_genesis_gaps(answers.definition(), gaps);
  // The dereferences here and below rest on the derived mode: Join implies a datacenter with a
  // ref, and Standalone implies exactly one node, so front() exists.
  if (mode == Mode::Join && !answers.datacenter->ref->rendezvous) {
    add_gap(datacenter_path() / "ref" / "rendezvous",
            "the rendezvous address of the cluster to join", gaps);
  }
  if (mode == Mode::Standalone) {
    const auto& storage = answers.nodes.front().storage;
    if (!storage || !storage->layout) {
      add_gap(nodes_path() / 0 / "storage" / "layout", "a zpool layout", gaps);
    }
  }
  return std::move(gaps).take();
}

bool install_ready(const Answers& answers) {
  // A document without a mode always has an error that says so.
  return error_count(validate(answers)) == 0 && draft_gaps(answers).empty();
}

}  // namespace corvel::config
