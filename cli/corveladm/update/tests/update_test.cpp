/*
 * Exercises the decisions around an update: which components a request names, whether a founder
 * pivot blocks it, when a managed Dorvad update counts as complete, and how long to wait for the
 * control plane. Zone lookups come from a fake that records the aliases it was asked for, and time
 * comes from a manual clock, so the cases need neither a provisioned host nor real waiting.
 */
#include <map>

#include <gmock/gmock.h>

#include "corveladm/update/action.hpp"
#include "corveladm/update/components.hpp"
#include "corveladm/update/founder_pivot.hpp"
#include "corveladm/update/managed.hpp"

namespace corveladm::update {
namespace {

using ::testing::HasSubstr;

UpdateOpts asking(std::vector<std::string> components, bool all = false) {
  return {.components = std::move(components), .all = all};
}

// A component answers to its short name or its full one, compared exactly: case, a leading space
// or an extra letter makes it unknown. The zone alias corvel-corveld is refused too, although "ui"
// resolves to that zone.
TEST(Components, ResolveWholeNamesOnly) {
  EXPECT_TRUE(std::holds_alternative<component::Fdb>(*resolve("corvel-fdb0")));
  EXPECT_EQ(std::get<component::Agent>(*resolve("agent")).name, "corvelagent");
  EXPECT_EQ(std::get<component::Zone>(*resolve("ui")).alias, "corvel-corveld");
  for (const auto* name :
       {"agents", "corvel-fdb1", "corvel-corveld", "Fdb", " fdb", "", "zephrunadm"}) {
    EXPECT_FALSE(resolve(name)) << name;
  }
}

TEST(Components, PredicatesWalkTheNames) {
  struct Case {
    UpdateOpts opts;
    bool fdb, dorvad, founder;
  };
  // The founder column is true for "ui" and "fdb" because both stand for zones that take part in
  // the founder pivot. An empty request without `all` selects nothing, and the unrelated "agents"
  // beside "fdb" does not hide it.
  const Case cases[] = {
      {asking({}, true), true, true, true},
      {asking({}), false, false, false},
      {asking({"ui"}), false, false, true},
      {asking({"portal", "corvel-dorvad"}), false, true, false},
      {asking({"agents", "fdb"}), true, false, true},
  };
  for (const auto& [opts, fdb, dorvad, founder] : cases) {
    EXPECT_EQ(requests_fdb(opts), fdb);
    EXPECT_EQ(requests_dorvad(opts), dorvad);
    EXPECT_EQ(requests_founder_pivot_role(opts), founder);
  }
  EXPECT_TRUE(agents_off_channel({"agents"}, true));
  EXPECT_FALSE(agents_off_channel({"agents"}, false));
}

// No names at all means the fleet, and so does a list containing "agents". Mixing control-plane
// names with host-local ones is an error that lists just the host-local ones, here fdb and portal.
TEST(Components, FleetScopeTakesTheControlPlaneAndTheAgentsAlone) {
  EXPECT_TRUE(*names_fleet_scope({}));
  EXPECT_TRUE(*names_fleet_scope({"corveladm", "agents"}));
  EXPECT_FALSE(*names_fleet_scope({"corveladm"}));
  EXPECT_FALSE(*names_fleet_scope({"fdb", "clickhouse"}));
  EXPECT_EQ(names_fleet_scope({"corveld", "fdb", "portal"}).error().message(),
            "fdb, portal update host-locally; run them separately from corveladm, corveld and "
            "agents");
}

/// A host with these zones; a lookup of `broken` fails.
ZoneLookup zones(std::vector<std::string_view> present, std::vector<std::string>* asked,
                 std::string_view broken = {}) {
  // Captures by value, so the list of present zones is copied, while `asked` is a copied pointer:
  // the caller's vector must outlive the lookup.
  return [=](std::string_view alias) -> Result<std::optional<Uuid>> {
    asked->emplace_back(alias);
    if (alias == broken) return fail("zone lookup failed");
    if (std::ranges::find(present, alias) == present.end()) return std::optional<Uuid>();
    return std::optional<Uuid>(Uuid::random());
  };
}

// Either half of a pair alone is fine, whether the founder or its replacement. Only both halves of
// the same pair block the update, and the message names each such pair.
TEST(FounderPivot, RefusesWhileAFounderAndItsReplacementBothExist) {
  std::vector<std::string> asked;
  for (const auto& present : std::vector<std::vector<std::string_view>>{
           {}, {"corvel-fdb0", "corvel-corveld"}, {"corvel-fdb1", "corvel-corveld1"}}) {
    EXPECT_TRUE(refuse_unfinished_founder_pivot(zones(present, &asked)));
  }

  const auto one = refuse_unfinished_founder_pivot(
      zones({"corvel-fdb0", "corvel-fdb1", "corvel-corveld1"}, &asked));
  EXPECT_THAT(one.error().message(), HasSubstr("(corvel-fdb0 and corvel-fdb1 both exist)"));
  EXPECT_THAT(one.error().message(), HasSubstr("cannot resume it from this state"));

  const auto all = refuse_unfinished_founder_pivot(
      zones({"corvel-fdb0", "corvel-fdb1", "corvel-corveld", "corvel-corveld1"}, &asked));
  EXPECT_EQ(all.error().message(),
            "refusing to update: the founder pivot on this host is unfinished (corvel-fdb0 and "
            "corvel-fdb1; corvel-corveld and corvel-corveld1 both exist), and an update "
            "would reprovision the founder the pivot retires. re-run `corveladm setup bootstrap` "
            "to finish it, then update");

  // The earlier calls appended to the same vector, so it is emptied to see this call's lookups
  // alone.
  asked.clear();
  EXPECT_EQ(refuse_unfinished_founder_pivot(zones({}, &asked, "corvel-fdb1")).error().message(),
            "zone lookup failed");
  // The failed lookup ends the check at once: the corveld pair is not asked about.
  EXPECT_EQ(asked, (std::vector<std::string>{"corvel-fdb0", "corvel-fdb1"}));
}

TEST(ManagedDorvad, OnlySucceededOnTheTargetCompletes) {
  const auto target = Uuid::random();
  const auto other = Uuid::random();
  using D = DorvadDeploymentState;
  using O = OperationState;
  // These states mean "not yet" rather than an error, even with the deployment active on the
  // target image.
  for (const auto state : {O::Pending, O::Running, O::Unwinding, O::Done}) {
    EXPECT_FALSE(*managed_dorvad_update_complete(state, D::Active, target, target));
  }
  EXPECT_TRUE(*managed_dorvad_update_complete(O::Succeeded, D::Active, target, target));
  EXPECT_THAT(
      managed_dorvad_update_complete(O::Succeeded, D::Updating, target, target).error().message(),
      HasSubstr("succeeded, but deployment is state updating"));
  // Without the dereference this tests the Result itself: an active deployment on another image
  // after a succeeded operation is an error, not a "not yet".
  EXPECT_FALSE(managed_dorvad_update_complete(O::Succeeded, D::Active, other, target));
  EXPECT_EQ(managed_dorvad_update_complete(O::Unwound, D::Active, other, target).error().message(),
            fmt::format("managed Dorvad update operation unwound before the deployment reached "
                        "image {}",
                        target));
}

TEST(ManagedDorvad, PreflightNamesTheReplacementFirst) {
  const auto image = Uuid::random();
  using D = DorvadDeploymentState;
  // The deployment is already on the target image here, yet the replacement is what gets reported.
  EXPECT_THAT(validate_managed_dorvad_update_preflight("east", D::Active, image, true, image)
                  .error()
                  .message(),
              HasSubstr("has a replacement in progress"));
  // A failed update does not bar another attempt onto a new image.
  EXPECT_TRUE(validate_managed_dorvad_update_preflight("east", D::UpdateFailed, image, false,
                                                       Uuid::random()));
  EXPECT_THAT(validate_managed_dorvad_update_preflight("east", D::Unknown, image, false, {})
                  .error()
                  .message(),
              HasSubstr("is in state unknown on image"));
}

TEST(ControlPlaneWait, TriesEveryFiveSecondsForFiveMinutes) {
  ManualClock clock;
  // Nothing listens on port 1: every try fails at once.
  const auto waited = wait_for_control_plane({"http://127.0.0.1:1", "key"}, clock);
  EXPECT_EQ(waited.error().joined(), "the control plane did not answer within 300s");
  // Sixty waits of five seconds make 300, and the manual clock shows that the total is neither cut
  // short nor overrun.
  EXPECT_EQ(clock.monotonic(), std::chrono::seconds(300));
}

}  // namespace
}  // namespace corveladm::update
