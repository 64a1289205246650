/*
 * Lists the sandbox record types by name in one static table, and builds sample values for the
 * types whose entry names a sample function. `sample_spec` feeds `sample_sandbox`, and both are
 * passed to `listed` as template arguments, so nothing is built by filling the table itself. The
 * table is written by hand: a new record type appears in the returned span only once it has a line
 * here.
 */
#include "corveld-store/sandbox/record_types.hpp"

#include "corveld-store/sandbox/gates.hpp"
#include "corveld-store/sandbox/job_results.hpp"
#include "corveld-store/sandbox/network_policy.hpp"
#include "corveld-store/sandbox/sandbox.hpp"

namespace corvel::store {
namespace {

// Sets parts that a plain spec may leave out, namely an environment entry, a ready check and a
// display, so that the sample holds nested values too.
SandboxSpec sample_spec() {
  SandboxSpec spec{.template_ = SandboxTemplateRef::parse("base:stable")};
  spec.process.env["A"] = "1";
  spec.process.ready = SandboxReadyCheck::Port{.port = 8080};
  spec.display = SandboxDisplaySpec{.width = 1280, .height = 800};
  return spec;
}

// Fills the optional and repeated members, which would otherwise be empty. The row is put together
// directly, not through `NewSandbox::into_row`, so it need not look like a stored one: it is
// `Creating` at generation 3 with no transition deadline. Its grant for port 22 leaves `public_`
// at false, so `port(22)` finds it while `is_public(22)` is false.
Sandbox sample_sandbox() {
  Sandbox sandbox{.name = "build-7", .spec = sample_spec(), .generation = 3};
  sandbox.egress_domains.allow = {"*.example.com"};
  sandbox.labels["team"] = "ci";
  sandbox.snapshots.push_back({.name = "before"});
  sandbox.restore = SandboxRestoreRecord{.failure = SandboxRestoreFailure::Guest};
  sandbox.created_by = SandboxCreator{};
  sandbox.preview.ports.push_back({.port = 22});
  return sandbox;
}

}  // namespace

// The table has static storage, so the span stays valid after the return and callers may keep it.
std::span<const RecordType> sandbox_record_types() {
  // clang-format off
  static constexpr RecordType types[] = {
      listed<SandboxStopReason>("SandboxStopReason"),
      listed<SandboxDeadlineAction>("SandboxDeadlineAction"),
      listed<SandboxLifecycle>("SandboxLifecycle"),
      listed<CreatorStanding>("CreatorStanding"),
      listed<SandboxCreator>("SandboxCreator"),
      listed<SandboxParentKind>("SandboxParentKind"),
      listed<SandboxParentRef>("SandboxParentRef"),
      listed<SandboxIsolation>("SandboxIsolation"),
      listed<SandboxIsolationSelector>("SandboxIsolationSelector"),
      listed<SandboxUser>("SandboxUser"),
      listed<SandboxDisplaySpec>("SandboxDisplaySpec"),
      listed<SandboxTemplateRef>("SandboxTemplateRef"),
      listed<SandboxReadyCheck>("SandboxReadyCheck"),
      listed<SandboxProcessSpec>("SandboxProcessSpec"),
      listed<SandboxSpec, sample_spec>("SandboxSpec"),
      listed<SandboxSnapshotKind>("SandboxSnapshotKind"),
      listed<SandboxSnapshotOrigin>("SandboxSnapshotOrigin"),
      listed<SandboxSnapshotState>("SandboxSnapshotState"),
      listed<SandboxSnapshotRecord>("SandboxSnapshotRecord"),
      listed<SandboxRestoreState>("SandboxRestoreState"),
      listed<SandboxRestoreFailure>("SandboxRestoreFailure"),
      listed<SandboxRestoreRecord>("SandboxRestoreRecord"),
      listed<SandboxPortGrant>("SandboxPortGrant"),
      listed<SandboxPreviewState>("SandboxPreviewState"),
      listed<SandboxEgressDomains>("SandboxEgressDomains"),
      listed<SandboxNetworkPolicy, SandboxNetworkPolicy::closed>("SandboxNetworkPolicy"),
      listed<SandboxProcessView>("SandboxProcessView"),
      listed<SandboxView>("SandboxView"),
      listed<Sandbox, sample_sandbox>("Sandbox"),
      listed<SandboxGateMode>("SandboxGateMode"),
      listed<SandboxGates>("SandboxGates"),
      listed<SandboxCreateResult>("SandboxCreateResult"),
      listed<SandboxTemplateExportResult>("SandboxTemplateExportResult"),
      listed<SandboxDestroyResult>("SandboxDestroyResult"),
      listed<SandboxPortBlueprint>("SandboxPortBlueprint"),
  };
  // clang-format on
  return types;
}

}  // namespace corvel::store
