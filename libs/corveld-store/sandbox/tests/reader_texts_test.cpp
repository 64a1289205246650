// What each sandbox reader says it expected when it meets input of the wrong shape, and the
// command-line texts of the sandbox enumerations.
#include <gtest/gtest.h>

#include "corvel-record/described.hpp"
#include "corveld-store/sandbox/gates.hpp"
#include "corveld-store/sandbox/job_results.hpp"
#include "corveld-store/sandbox/pool.hpp"
#include "corveld-store/sandbox/sandbox.hpp"
#include "corveld-store/sandbox/templates.hpp"
#include "corveld-store/sandbox/usage.hpp"
#include "support/reader_text.hpp"

namespace corvel::store {
namespace {

using testing::expected_by;

// Pins, as literal strings, the shape each sandbox reader names when it refuses input and the
// texts the sandbox enumerations show on a command line. The first test gathers each reader's text
// through expected_by beside the wanted one and compares them once the table is complete. The
// second asks for help texts and names directly. The two share no state, and renaming a described
// type or rewording a help text has to be matched here.
TEST(SandboxReaderTexts, EachReaderNamesItsShape) {
  // Each pair holds the text obtained, then the text wanted. The ready check rows pass their own
  // input because its key selects a variant: {"port":1} gets as far as the port variant and fails
  // on the number inside, so the variant is named and not the type as a whole.
  const std::pair<std::string, std::string> cases[] = {
      {expected_by<Sandbox>(), "struct Sandbox"},
      {expected_by<SandboxCreator>(), "struct SandboxCreator"},
      {expected_by<SandboxDisplaySpec>(), "struct SandboxDisplaySpec"},
      {expected_by<SandboxLifecycle>(), "struct SandboxLifecycle"},
      {expected_by<SandboxParentRef>(), "struct SandboxParentRef"},
      {expected_by<SandboxProcessSpec>(), "struct SandboxProcessSpec"},
      {expected_by<SandboxProcessView>(), "struct SandboxProcessView"},
      {expected_by<SandboxRestoreRecord>(), "struct SandboxRestoreRecord"},
      {expected_by<SandboxSnapshotRecord>(), "struct SandboxSnapshotRecord"},
      {expected_by<SandboxSpec>(), "struct SandboxSpec"},
      {expected_by<SandboxTemplateRef>(), "struct SandboxTemplateRef"},
      {expected_by<SandboxUser>(), "struct SandboxUser"},
      {expected_by<SandboxView>(), "struct SandboxView"},
      {expected_by<SandboxPortGrant>(), "struct SandboxPortGrant"},
      {expected_by<SandboxEgressDomains>(), "struct SandboxEgressDomains"},
      {expected_by<SandboxTemplate>(), "struct SandboxTemplate"},
      {expected_by<SandboxTemplateBuild>(), "struct SandboxTemplateBuild"},
      {expected_by<SandboxTemplateBuildError>(), "struct SandboxTemplateBuildError"},
      {expected_by<SandboxBuildContext>(), "struct SandboxBuildContext"},
      {expected_by<SandboxBuildLogLine>(), "struct SandboxBuildLogLine"},
      {expected_by<SandboxPoolEntry>(), "struct SandboxPoolEntry"},
      {expected_by<SandboxPoolShape>(), "struct SandboxPoolShape"},
      {expected_by<UnboundSandboxInstance>(), "struct UnboundSandboxInstance"},
      {expected_by<SandboxUsageEntry>(), "struct SandboxUsageEntry"},
      {expected_by<SandboxUsageShape>(), "struct SandboxUsageShape"},
      {expected_by<SandboxGates>(), "struct SandboxGates"},
      {expected_by<SandboxTemplateExportResult>(), "struct SandboxTemplateExportResult"},
      {expected_by<SandboxDestroyResult>(), "struct SandboxDestroyResult"},
      {expected_by<SandboxPortBlueprint>(), "struct SandboxPortBlueprint"},
      {expected_by<SandboxReadyCheck>(R"({"port":1})"), "struct variant SandboxReadyCheck::Port"},
      {expected_by<SandboxNetworkPolicy>(), "struct SandboxNetworkPolicy"},
      {expected_by<SandboxPreviewState>(), "struct SandboxPreviewState"},
      {expected_by<SandboxCreateResult>(), "struct SandboxCreateResult"},
      {expected_by<SandboxReadyCheck>(R"({"command":1})"),
       "struct variant SandboxReadyCheck::Command"},
  };
  // EXPECT_EQ carries on after a mismatch, so one run reports every reader whose text differs.
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(SandboxValueTexts, CommandLine) {
  EXPECT_EQ(record::cli_help(SandboxIsolation::Microvm),
            "A dedicated virtual machine with its own kernel");
  // Help texts belong to each enumeration separately. The selector describes its Unknown member
  // but has no text for Microvm, which gives an empty string below although
  // SandboxIsolation::Microvm has one.
  EXPECT_EQ(record::cli_help(SandboxIsolationSelector::Unknown),
            "Sandboxes with an isolation this server cannot name");
  EXPECT_EQ(record::cli_help(SandboxIsolationSelector::Microvm), "");
  // The vector comparison covers order as well as spelling, so reordering the members changes the
  // result.
  EXPECT_EQ(record::cli_names<SandboxIsolationSelector>(),
            (std::vector<std::string>{"microvm", "unknown"}));
  EXPECT_EQ(record::cli_names<SandboxGateMode>(),
            (std::vector<std::string>{"off", "allowlist", "on"}));
  // Names of several words are written in lower case with hyphens.
  EXPECT_EQ(record::cli_name(SandboxStopReason::TenantRequest), "tenant-request");
  EXPECT_EQ(record::cli_help(SandboxState::Paused),
            "Memory and the disk are kept and the VMM is gone; a resume continues every process "
            "where it was");
}

}  // namespace
}  // namespace corvel::store
