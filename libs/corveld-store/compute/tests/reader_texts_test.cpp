// What each compute reader says it expected when it meets input of the wrong shape, and the texts
// of the compute enumerations: their command-line lists, printed and debug forms.
#include <gtest/gtest.h>

#include "corvel-record/debug.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/base/instance_values.hpp"
#include "corveld-store/compute/affinity.hpp"
#include "corveld-store/compute/boot_policy.hpp"
#include "corveld-store/compute/boot_record.hpp"
#include "corveld-store/compute/cn.hpp"
#include "corveld-store/compute/cn_capacity.hpp"
#include "corveld-store/compute/cn_load_summary.hpp"
#include "corveld-store/compute/cn_placement.hpp"
#include "corveld-store/compute/cn_reservation.hpp"
#include "corveld-store/compute/enrolment_windows.hpp"
#include "corveld-store/compute/gateway_image.hpp"
#include "corveld-store/compute/image.hpp"
#include "corveld-store/compute/instance.hpp"
#include "corveld-store/compute/legacy_vm.hpp"
#include "corveld-store/compute/migration.hpp"
#include "corveld-store/compute/placement_profiles.hpp"
#include "corveld-store/compute/vm_report.hpp"
#include "support/reader_text.hpp"

namespace corvel::store {
namespace {

using testing::expected_by;

// Each row pairs the text a reader gives for input of the wrong shape with the one wanted. Records
// answer with `struct` and their name; the last two rows are unions that keep tag and content in
// separate members, and their text names that tagging instead. A changed text here changes the
// error messages that callers see.
TEST(ReaderTexts, EachReaderNamesItsShape) {
  const std::pair<std::string, std::string> cases[] = {
      {expected_by<Image>(), "struct Image"},
      {expected_by<ImageCompatibility>(), "struct ImageCompatibility"},
      {expected_by<NewImage>(), "struct NewImage"},
      {expected_by<NewPackage>(), "struct NewPackage"},
      {expected_by<Instance>(), "struct Instance"},
      {expected_by<NewInstance>(), "struct NewInstance"},
      {expected_by<NewDataDisk>(), "struct NewDataDisk"},
      {expected_by<Package>(), "struct Package"},
      {expected_by<BuildPlacement>(), "struct BuildPlacement"},
      {expected_by<Disk>(), "struct Disk"},
      {expected_by<DiskView>(), "struct DiskView"},
      {expected_by<ResolvedDiskLayout>(), "struct ResolvedDiskLayout"},
      {expected_by<Cn>(), "struct Cn"},
      {expected_by<CnView>(), "struct CnView"},
      {expected_by<PlacementProfiles>(), "struct PlacementProfiles"},
      {expected_by<BootRecord>(), "struct BootRecord"},
      {expected_by<CnCapacity>(), "struct CnCapacity"},
      {expected_by<DeclaredBootNode>(), "struct DeclaredBootNode"},
      {expected_by<BootRecordUpdate>(), "struct BootRecordUpdate"},
      {expected_by<CnPlacement>(), "struct CnPlacement"},
      {expected_by<CnReservation>(), "struct CnReservation"},
      {expected_by<CnLoadSummary>(), "struct CnLoadSummary"},
      {expected_by<InstanceAffinity>(), "struct InstanceAffinity"},
      {expected_by<KeshEnrollWindow>(), "struct KeshEnrollWindow"},
      {expected_by<VmReport>(), "struct VmReport"},
      {expected_by<LegacyVm>(), "struct LegacyVm"},
      {expected_by<MigrationRecord>(), "struct MigrationRecord"},
      {expected_by<MigrationProgressEvent>(), "struct MigrationProgressEvent"},
      {expected_by<AllowEntry>(), "adjacently tagged enum AllowEntry"},
      {expected_by<TopologyKey>(), "adjacently tagged enum TopologyKey"},
  };
  // The checks do not stop at the first mismatch, so one run shows every reader whose text has
  // changed.
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(ValueTexts, CommandLineListsPrintedAndDebugForms) {
  // For a package kind, `unknown` is neither listed nor accepted on the command line; the CPU
  // class and the sizing mode do list it, as their last name. The two behaviours are set per
  // enumeration, so changing one must not carry over to the others.
  EXPECT_EQ(record::cli_names<PackageKind>(), (std::vector<std::string>{"vm", "sandbox"}));
  EXPECT_FALSE(record::from_cli_name<PackageKind>("unknown"));
  EXPECT_EQ(record::cli_names<CpuClass>().back(), "unknown");
  EXPECT_EQ(record::cli_names<InstanceSizingMode>().back(), "unknown");
  // Help texts come back without a closing full stop, even when an earlier sentence inside the
  // text ends with one.
  EXPECT_EQ(record::cli_help(PackageKind::Sandbox),
            "A sandbox. Sandboxes are sized only by packages of this kind");
  EXPECT_EQ(record::cli_help(CnDorvablockRole::Compute),
            "Holds no member: each volume of an instance here has its three copies on storage "
            "CNs");
  // The printed form is the lower-case name with hyphens, unlike the debug form checked next,
  // which keeps the spelling of the enumerator.
  EXPECT_EQ(fmt::format("{} {}", InstanceBrand::MorlekMinimal, InstanceBrand::NotApplicable),
            "morlek-minimal not-applicable");
  EXPECT_EQ(record::to_debug(CnState::AwaitingSetup), "AwaitingSetup");
  EXPECT_EQ(record::to_debug(BootState::Decommissioned), "Decommissioned");
  // A union's debug form is the bare name of the alternative it holds, with neither the union's
  // own name nor braces for the empty content.
  EXPECT_EQ(record::to_debug(DiskBacking(DiskBacking::Zvol{})), "Zvol");
  EXPECT_EQ(record::to_debug(DiskBacking(DiskBacking::Unknown{})), "Unknown");
}

}  // namespace
}  // namespace corvel::store
