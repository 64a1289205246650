/*
 * Describes the parts of a sandbox specification to the record layer, which turns them into JSON,
 * schema text and debug text. The tables must agree with the structs of the header, since each
 * field is listed by its member name. A template reference is split from and joined back to its
 * "name:tag" text here, and a process gets a hand-written debug form that leaves out environment
 * values. The encoded JSON of a whole spec is also what its size check measures.
 */
#include "corveld-store/sandbox/spec.hpp"

#include "corvel-base/format.hpp"
#include "corvel-record/debug.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_ENUM(SandboxIsolation,
            doc("How the guest is separated from the host and from other guests.\n\nOnly "
                "`Microvm` can be written today. The enum exists so the wire shape does not "
                "change when a second kind arrives."),
            MEMBER(Microvm, "microvm").doc("A dedicated virtual machine with its own kernel."),
            MEMBER(Unknown, "unknown").catch_all());

CORVEL_ENUM(SandboxIsolationSelector,
            doc("A `?isolation=` selector. A tier this server does not know is refused; "
                "`unknown` lists the sandboxes whose isolation it cannot name."),
            MEMBER(Microvm, "microvm"),
            MEMBER(Unknown, "unknown").doc("Sandboxes with an isolation this server cannot name."));

// Whatever is not the Microvm selector matches only sandboxes of Unknown isolation. A new selector
// member would therefore be answered as Unknown until it gets a branch of its own.
bool selects(SandboxIsolationSelector selector, SandboxIsolation isolation) {
  return selector == SandboxIsolationSelector::Microvm ? isolation == SandboxIsolation::Microvm
                                                       : isolation == SandboxIsolation::Unknown;
}

CORVEL_RECORD(SandboxUser,
              doc("Numeric identity the first process runs as.\n\nNumeric on purpose: a name "
                  "would have to be resolved inside the guest's own filesystem, which the tenant "
                  "controls."),
              FIELD(uid), FIELD(gid));

CORVEL_RECORD(SandboxDisplaySpec,
              doc("A display the VMM gives the guest: a virtio-gpu of this size, a keyboard and a "
                  "tablet, served over RDP."),
              FIELD(width), FIELD(height));

CORVEL_RECORD(SandboxTemplateRef,
              doc("Which template a sandbox was cloned from.\n\nTemplates are a lineage of "
                  "filesystem snapshots. `name` and `tag` are the tenant-facing reference; "
                  "`build_id` pins the exact artifact that was resolved at create time, so a "
                  "later re-tag does not change what an existing sandbox reports."),
              FIELD(name), FIELD(tag), FIELD(build_id).defaulted());

// Splits at the first colon and checks nothing else: "py:3:x" gives the name "py" and the tag
// "3:x". "py:" gives an empty tag, because the default applies only when there is no colon at all.
SandboxTemplateRef SandboxTemplateRef::parse(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return {.name = std::string(text), .tag = "default"};
  return {.name = std::string(text.substr(0, colon)), .tag = std::string(text.substr(colon + 1))};
}

// Leaves `build_id` out, so references pinned to different builds of one tag read the same. A
// missing tag comes back spelled out: "py" parses to a reference that prints "py:default".
std::string SandboxTemplateRef::reference() const {
  return fmt::format("{}:{}", name, tag);
}

CORVEL_RECORD(SandboxReadyCheck::Port, doc("A TCP connect to this loopback port succeeds."),
              FIELD(port));
CORVEL_RECORD(SandboxReadyCheck::Command, doc("This command exits zero."), FIELD(argv));
CORVEL_UNION(SandboxReadyCheck, doc("When the start command counts as ready."),
             ALTERNATIVE(Port, "port"), ALTERNATIVE(Command, "command"));

// The debug form is taken from `debug_text` and not from this field list, so a field added here
// shows up in debug output only once it is added there as well.
CORVEL_RECORD(
    SandboxProcessSpec, debug_from<SandboxProcessSpec, &SandboxProcessSpec::debug_text>,
    doc("The process the guest starts once it is up."), FIELD(argv), FIELD(env).defaulted(),
    FIELD(cwd).defaulted(), FIELD(user).defaulted(),
    FIELD(user_name).defaulted().doc(
        "The guest user the start command runs as, by name; `None` means the guest's default "
        "sandbox user. The guest resolves it."),
    FIELD(ready).defaulted().doc(
        "What must pass before the sandbox is ready. `None` means ready once the guest answers."),
    FIELD(ready_timeout_ms).defaulted().doc("Longest wait for `ready`, in milliseconds."));

// Only `env` is reduced to its keys; every other field is printed whole, `argv` and the ready
// check's command included. Keep that in mind before putting this text in a log.
std::string SandboxProcessSpec::debug_text() const {
  std::vector<std::string> env_keys;
  // The map iterates in key order, so the list is sorted by name: an environment of B and A prints
  // A, then B.
  for (const auto& [key, value] : env) env_keys.push_back(key);
  // The doubled braces are the format library's escape for one literal brace.
  return fmt::format(
      "SandboxProcessSpec {{ argv: {}, env_keys: {}, cwd: {}, user: {}, user_name: {}, ready: {}, "
      "ready_timeout_ms: {} }}",
      record::to_debug(argv), record::to_debug(env_keys), record::to_debug(cwd),
      record::to_debug(user), record::to_debug(user_name), record::to_debug(ready),
      record::to_debug(ready_timeout_ms));
}

// The member is called `template_` because `template` is a C++ keyword; `named` gives the field
// its plain name in the record.
CORVEL_RECORD(
    SandboxSpec, omit_absent,
    doc("Everything about a sandbox that the instance row does not carry."),
    FIELD(isolation).defaulted(), FIELD(template_).named("template"),
    FIELD(process).defaulted().schema_default(),
    FIELD(egress_policy_id)
        .always()
        .defaulted()
        .doc("The outbound rule set this sandbox is bound by, when one was written for it. The "
             "rules themselves live with the firewall."),
    FIELD(display).no_schema_default().doc(
        "The display the guest boots with, for a template that has one."),
    FIELD(default_user)
        .no_schema_default()
        .doc("The guest account an exec runs as when it names none. `None` is the guest's own "
             "default, which a built-in template's image has; a template of the tenant's own "
             "names its image's user."),
    FIELD(default_cwd)
        .no_schema_default()
        .doc("The directory an exec starts in when it names none. `None` is the guest's work "
             "dir, which a built-in template uses; a template of the tenant's own names its "
             "image's working dir."));

// Encodes afresh on each call and caches nothing, so the result follows the current fields.
// Validation compares its length in bytes with the spec's limit, which means that a new field in
// the table above also takes up some of that room.
std::string SandboxSpec::encoded() const {
  return record::to_json(*this);
}

}  // namespace corvel::store
