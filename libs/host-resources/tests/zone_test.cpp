/*
 * Plans zones against an in-memory host and compares two results: the change list flattened to
 * strings, and the host's log of calls. A test seeds `host->zones`, plans either as a dry run or
 * with apply, and often plans again to see the state that the apply left behind. The order of
 * statements within a test therefore matters, as zones and logged calls carry over from one plan
 * to the next. From the expected strings, kind 0 is no change, 1 a creation, 2 an update and 3 a
 * deletion.
 */
#include "host-resources/resources/zone.hpp"

#include <gmock/gmock.h>

#include "host-resources/resources/pelvo.hpp"
#include "host-resources/tests/memory_quarn.hpp"

namespace host_resources::resources::zone {
namespace {

using change::Change;
using change::ChangeKind;
using corvel::record::Object;
using corvel::record::Value;
using host_resources::testing::MemoryQuarn;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const auto OLD = Uuid::parse("11111111-1111-4111-8111-111111111111").value();
const auto NEW = Uuid::parse("22222222-2222-4222-8222-222222222222").value();
const auto ZONE = Uuid::parse("33333333-3333-4333-8333-333333333333").value();

// The defaults want the image NEW, so a zone seeded with NEW is up to date and one seeded with OLD
// needs a reprovision.
Value payload(std::string uuid = ZONE.to_string(), std::string image = NEW.to_string()) {
  return Object{{"alias", "web"}, {"uuid", std::move(uuid)}, {"image_uuid", std::move(image)}};
}

/// "KIND field before after" for each change.
std::vector<std::string> changes(const ChangeSet& set) {
  std::vector<std::string> out;
  // The kind is printed as its number, so the expectations depend on the order of the enumerators.
  // An empty side keeps its space: a creation has two spaces after the field, and a change with no
  // `after` ends in one.
  for (const auto& change : set.changes)
    out.push_back(fmt::format("{} {} {} {}", static_cast<int>(change.kind), change.field,
                              change.before, change.after));
  return out;
}

// GoogleTest builds a new fixture for each test, so the host starts empty. Within a test, all
// resources made by `web` share that host.
struct Zone : ::testing::Test {
  std::shared_ptr<MemoryQuarn> host = std::make_shared<MemoryQuarn>();

  ZoneResource web(std::optional<Value> body = payload(), ReadyProbe probe = NoProbe{}) {
    return ZoneResource("web", std::move(body), host, std::move(probe));
  }
  // Hands a planning error back to the test and otherwise keeps the first change set.
  Result<ChangeSet> plan(const ZoneResource& zone, bool teardown, bool apply) {
    auto sets = TRY(zone.plan(teardown, apply, {}));
    return sets.at(0);
  }
};

TEST_F(Zone, CreatesAMissingZoneAndWaitsForIt) {
  EXPECT_THAT(changes(plan(web(), false, false).value()),
              ElementsAre("1 zone  web (" + ZONE.to_string() + ")"));
  // A dry run must leave the log empty, which also lets the next check match the calls of the
  // apply alone.
  EXPECT_THAT(host->calls, IsEmpty());
  plan(web(), false, true).value();
  EXPECT_THAT(host->calls, ElementsAre("create", "wait"));
  // An absent zone needs no image in its payload; a present one needs no uuid.
  host->zones.clear();
  // The zone made by the apply was cleared above; were it still there, these plans would take the
  // path of a present zone and not ask for a `uuid`.
  EXPECT_TRUE(plan(web(Object{{"uuid", ZONE.to_string()}}), false, false));
  EXPECT_EQ(plan(web(Object{{"image_uuid", NEW.to_string()}}), false, false).error().joined(),
            "zone payload is missing a valid `uuid`");
  EXPECT_EQ(plan(web(std::nullopt), false, false).error().joined(),
            "zone `web` has no payload to create");
}

TEST_F(Zone, AZoneWhoseCreationWasCutOffIsMadeAgain) {
  const auto cut = host->add("web", NEW, false);
  host->zones.at(cut).create_interrupted = true;
  EXPECT_THAT(changes(plan(web(), false, true).value()),
              ElementsAre("2 zone web (" + cut.to_string() + "), its creation cut off web (" +
                          ZONE.to_string() + ")"));
  // The half-made zone is undone before the new one is created, and the new one takes the
  // payload's uuid, not the old zone's.
  EXPECT_THAT(host->calls, ElementsAre("undo create", "create", "wait"));
  // Planning again shows that the apply replaced the zone and that no trace of the interruption
  // remains to trigger another round.
  EXPECT_THAT(changes(plan(web(), false, false).value()),
              ElementsAre("0 zone web (" + ZONE.to_string() + ") "));
}

TEST_F(Zone, AZoneThatIsAsWantedIsOneNoop) {
  const auto uuid = host->add("web", NEW);
  EXPECT_THAT(changes(plan(web(), false, true).value()),
              ElementsAre("0 zone web (" + uuid.to_string() + ") "));
  EXPECT_THAT(host->calls, IsEmpty());
  EXPECT_TRUE(plan(web(Object{{"image_uuid", NEW.to_string()}}), false, false));
  // The uuid "x" draws no complaint because the zone exists; the missing image is what fails.
  EXPECT_EQ(plan(web(Object{{"uuid", "x"}}), false, false).error().joined(),
            "zone payload is missing a valid `image_uuid`");
  EXPECT_EQ(plan(web(std::nullopt), false, false).error().joined(),
            "zone `web` has no payload to create");
}

TEST_F(Zone, BootsAStoppedZoneAndWaitsOnAnUnhealthyOne) {
  // The third argument `false` seeds a stopped zone. The checks below look at the last change
  // alone, since the line for the zone itself comes first.
  const auto uuid = host->add("web", NEW, false);
  EXPECT_THAT(changes(plan(web(), false, true).value()).back(), "2 run stopped boot");
  EXPECT_THAT(host->calls, ElementsAre("boot", "wait"));

  // The apply above left the zone running, so the next plans get past the boot step and report on
  // health instead.
  host->zones.at(uuid).ready = false;
  const auto probe = FileEquals{"/var/run/ready", "yes"};
  EXPECT_THAT(changes(plan(web(payload(), probe), false, false).value()).back(),
              "2 health not ready wait");
  host->zones.at(uuid).ready = true;
  EXPECT_THAT(changes(plan(web(payload(), probe), false, false).value()).back(), "0 health ready ");
}

TEST_F(Zone, ReprovisionsOntoThePayloadsImageAndGoesNoFurther) {
  host->add("web", OLD, false);
  EXPECT_THAT(changes(plan(web(), false, true).value()).back(),
              "2 image " + OLD.to_string() + " " + NEW.to_string());
  EXPECT_THAT(host->calls, ElementsAre("reprovision " + NEW.to_string(), "wait"));  // no boot

  // With no image to compare, the image step is skipped without an error and the plan goes on to
  // the boot. The zone is still stopped, as the reprovision did not start it.
  host->zones.begin()->second.image.reset();
  EXPECT_THAT(changes(plan(web(), false, false).value()),
              ElementsAre(::testing::_, "0 image undeterminable — skipped ", "2 run stopped boot"));

  // A reprovision stopped half-way already shows the new image, but it is finished, not booted.
  host->calls.clear();
  // The image now equals the wanted one, so the `unfinished` marker alone can cause the
  // reprovision.
  host->zones.begin()->second.image = NEW;
  host->zones.begin()->second.unfinished = "zones/z-reprovisioning-data";
  EXPECT_THAT(changes(plan(web(), false, true).value()).back(),
              "2 image interrupted reprovision (zones/z-reprovisioning-data) " + NEW.to_string());
  EXPECT_THAT(host->calls, ElementsAre("reprovision " + NEW.to_string(), "wait"));
  // Finishing the reprovision removed the marker, so it takes this further plan to reach the boot.
  EXPECT_THAT(changes(plan(web(), false, false).value()).back(), "2 run stopped boot");
}

TEST_F(Zone, TheDataFormatGateRefusesWhatTheImageCannotRead) {
  // The zone holds OLD while the payload wants NEW, so a reprovision is due. The plans below are
  // dry runs, which leaves it due for each row.
  const auto uuid = host->add("web", OLD);
  auto& files = host->zones.at(uuid).files;
  struct Row {
    std::optional<std::string> file;
    uint32_t min;
    std::optional<uint32_t> max;
    bool required;
    std::string refusal;  ///< Empty when the reprovision goes ahead.
  };
  // The common end of both range refusals; it closes the parenthesis that the rows open.
  const std::string gap = "crosses a data-format gap — use the dedicated migration runbook)";
  // Both bounds are inclusive: 7 passes a maximum of 7, and 5 a minimum of 5. A leading plus and a
  // final newline are accepted. A file that is present is checked even when it is not required,
  // and a minimum above the maximum fails even with no file.
  const std::vector<Row> rows = {
      {"+7\n", 5, 7, true, ""},
      {"5", 5, 6, true, ""},
      {"4", 5, std::nullopt, true,
       "refusing reprovision: zone web on-disk data format 4 < 5 (the incoming image cannot "
       "attach data below its floor at /data/format; " +
           gap},
      {"7", 5, 6, false,
       "refusing reprovision: zone web on-disk data format 7 exceeds candidate maximum 6 (the "
       "incoming image cannot safely downgrade data at /data/format; " +
           gap},
      {std::nullopt, 5, 4, false,
       "invalid data-format gate for zone web: minimum 5 exceeds maximum 4"},
      {std::nullopt, 5, 6, false, ""},
      {std::nullopt, 5, 6, true,
       "refusing reprovision: zone web required data-format file /data/format is missing or "
       "unreadable (use the dedicated migration runbook)"},
  };
  // The last value is one more than a `uint32_t` can hold; the others have a minus sign, a
  // fraction or no digits.
  for (const auto* malformed : {"-1", "7.0", "\n", "4294967296"})
    EXPECT_EQ(parse_data_format(malformed), std::nullopt) << malformed;
  auto all = rows;
  // A malformed file stops the reprovision only if the file is required; here it is optional, so
  // the plan goes ahead.
  all.push_back({"4294967296", 5, 6, false, ""});
  all.push_back({"7.0", 5, 6, true,
                 "refusing reprovision: zone web has malformed data-format file /data/format "
                 "(expected an unsigned integer; use the dedicated migration runbook)"});
  for (const auto& row : all) {
    // Keeps the file of the previous row from standing in for a row that has none.
    files.clear();
    if (row.file) files["/data/format"] = *row.file;
    auto zone = web();
    zone.data_format_gate = DataFormatGate{"/data/format", row.min, row.max, row.required};
    const auto planned = plan(zone, false, false);  // a dry run is refused as well
    if (row.refusal.empty())
      EXPECT_TRUE(planned) << row.file.value_or("(none)");
    else
      EXPECT_EQ(planned.error().joined(), row.refusal);
  }
}

TEST_F(Zone, TeardownRecordsTheImageForTheImageResourceAfterIt) {
  EXPECT_THAT(changes(plan(web(std::nullopt), true, true).value()), ElementsAre("0 absent web "));
  const auto uuid = host->add("web", OLD);
  // Calls the resource directly, since `image_uuids_from_prior` below needs the whole list of sets
  // and the fixture's `plan` returns just one.
  const auto sets = web(std::nullopt).plan(true, true, {}).value();
  // The image is noted as an unchanged entry ahead of the deletion, and that entry is where OLD
  // comes from below, once the zone is gone.
  EXPECT_THAT(changes(sets[0]), ElementsAre("0 image_uuid " + OLD.to_string() + " ",
                                            "3 zone web (" + uuid.to_string() + ") "));
  EXPECT_THAT(host->calls, ElementsAre("delete"));
  EXPECT_THAT(image_uuids_from_prior(sets, {}), ElementsAre(OLD));

  // A zone whose image is unknown yields the deletion alone, with no image entry.
  host->add("web", std::nullopt);
  EXPECT_THAT(changes(plan(web(std::nullopt), true, false).value()).size(), 1);
}

TEST_F(Zone, ABestEffortZoneThatNeverGetsReadyOnlyWarns) {
  const auto uuid = host->add("web", NEW, false);
  host->zones.at(uuid).ready = false;
  auto zone = web(payload(), HttpProbe{"http://10.0.0.5/ready"});
  EXPECT_EQ(plan(zone, false, true).error().joined(), "timed out waiting for zone");
  // Back to stopped, so that the second apply starts as the first did and `best_effort` is what
  // turns the time-out into a success.
  host->zones.at(uuid).running = false;
  zone.best_effort = true;
  EXPECT_TRUE(plan(zone, false, true));
}

}  // namespace
}  // namespace host_resources::resources::zone
