/*
 * Works out what a document asks for from its shape alone. `derive_mode` first asks
 * `datacenter_form`; a form decides between genesis and join, and the node sections are counted
 * only when there is no datacenter layer. Failures carry a `ModeError`, which turns its kind into
 * text.
 */
#include "corvel-config-core/answers/mode.hpp"

#include <utility>

#include "corvel-config-core/table.hpp"

namespace corvel::config {

CORVEL_ENUM(
    Mode, doc("What executing the document means."),
    MEMBER(Genesis, "genesis").doc("Create the control plane."),
    MEMBER(Join, "join").doc("Enroll into the referenced cluster."),
    MEMBER(Standalone, "standalone").doc("A single node with no datacenter layer in either form."));

CORVEL_ENUM(
    DatacenterForm, doc("The document's claim about whether the data center exists yet."),
    MEMBER(Definition, "definition")
        .doc("Full body: this data center does not exist yet; this document brings it into being."),
    MEMBER(Reference, "reference")
        .doc("Pointer: this data center exists; the cluster is authoritative."));

std::string ModeError::message() const {
  switch (kind) {
    case Kind::BothForms:
      return "datacenter layer sets both the reference and definition forms";
    case Kind::EmptyLayer:
      return "datacenter layer is present but empty (neither form)";
    case Kind::StandaloneNodeCount:
      return fmt::format("no datacenter layer and {} node sections (standalone requires exactly 1)",
                         node_count);
  }
  // A new `Kind` needs its own case above, since reaching this line is undefined behaviour.
  std::unreachable();
}

Result<Mode> derive_mode(const Answers& answers) {
  // The condition tests whether there is a form, not which one, so `Definition` enters although
  // its value is zero. An error from the layer returns here, before any node is counted.
  if (auto form = TRY(datacenter_form(answers))) {
    return form == DatacenterForm::Definition ? Mode::Genesis : Mode::Join;
  }
  // No sections and two sections both fail, and the count goes into the message.
  if (answers.nodes.size() == 1) return Mode::Standalone;
  return Error::of(ModeError{ModeError::Kind::StandaloneNodeCount, answers.nodes.size()});
}

Result<std::optional<DatacenterForm>> datacenter_form(const Answers& answers) {
  if (!answers.datacenter) return std::nullopt;

  // Presence alone counts: a `ref` with neither of its fields set still makes this a reference.
  bool refers = answers.datacenter->ref.has_value();
  bool defines = !answers.definition().empty();
  if (refers && defines) return Error::of(ModeError{ModeError::Kind::BothForms});
  if (!refers && !defines) return Error::of(ModeError{ModeError::Kind::EmptyLayer});
  // Exactly one of the two flags is true by now, so testing one is enough.
  return refers ? DatacenterForm::Reference : DatacenterForm::Definition;
}

}  // namespace corvel::config
