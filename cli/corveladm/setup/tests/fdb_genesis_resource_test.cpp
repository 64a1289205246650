/*
 * Drives the resource that creates the FoundationDB database in the founder zone, against a
 * scripted zone that logs what is done to it. The version stamp decides whether there is anything
 * to do; when applying, a pending marker must authorise the work, the database's status decides
 * whether to create it, and once it is available the marker is consumed and the stamp written. The
 * tests read the log to prove that order, and above all that creation runs at most once and never
 * without authority. Waiting goes through a manual clock, so the limits can be checked exactly.
 */
#include "corveladm/setup/fdb_genesis_resource.hpp"

#include <deque>
#include <map>

#include <gmock/gmock.h>

#include "corveladm/setup/tests/fake_host.hpp"

namespace corveladm::setup {
namespace {

using namespace std::chrono_literals;
using host_resources::change::ChangeKind;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

/// The founder zone as genesis sees it: files, fdbcli's answers in turn, and what was done.
struct Zone final : FdbGenesisHost {
  std::optional<Uuid> uuid = testing::zone_id(3);
  /// Lookups after which the zone is gone.
  std::optional<int> vanishes_after;
  std::map<std::string, std::string, std::less<>> files;
  /// The status command's answers; the last one repeats.
  std::deque<std::string> statuses{"The database is unavailable"};
  std::string create_answer = "Database created";
  // Commands, diagnostics, consuming and stamping are logged in call order; lookups and file reads
  // are not, so an empty log means nothing was run or changed. It is mutable because the
  // interface's methods are const.
  mutable std::vector<std::string> did;
  mutable int lookups = 0;

  Result<std::optional<Uuid>> zone_lookup(std::string_view) const override {
    // Counts only when `vanishes_after` is set. The old count is compared: with 1 the first lookup
    // finds the zone and the second doesn't, with 0 even the first fails.
    if (vanishes_after && lookups++ >= *vanishes_after) return std::optional<Uuid>();
    return uuid;
  }
  Result<std::optional<std::string>> zone_read_file(const Uuid&,
                                                    std::string_view path) const override {
    const auto found = files.find(path);
    if (found == files.end()) return std::optional<std::string>();
    return std::optional<std::string>(found->second);
  }
  Result<ProcessOutput> fdbcli(const Uuid&, std::string_view timeout,
                               std::string_view command) const override {
    did.push_back(fmt::format("{} ({})", command, timeout));
    // Whatever isn't the status command is taken for the creation and gets `create_answer`.
    if (command != "status minimal") return ProcessOutput{.out = create_answer};
    // The cast is sound because the fixture creates the Zone as a non-const object; only this
    // method sees it as const.
    auto& answers = const_cast<std::deque<std::string>&>(statuses);
    auto answer = answers.front();
    // The last answer stays, so one entry is enough to script a state that never changes.
    if (answers.size() > 1) answers.pop_front();
    return ProcessOutput{.out = answer};
  }
  std::string diagnostics(const Uuid&) const override {
    did.emplace_back("diagnostics");
    return "SMF service:\nmaintenance";
  }
  Result<> consume_authorization(const Uuid&) const override {
    did.emplace_back("consume");
    return {};
  }
  Result<> stamp(const Uuid&) const override {
    did.emplace_back("stamp");
    return {};
  }
};

struct Genesis : ::testing::Test {
  std::shared_ptr<Zone> zone = std::make_shared<Zone>();
  ManualClock clock;
  // Built from `zone` and `clock`, so it has to be declared after them.
  FdbGenesisResource resource{"corvel-fdb0", zone, clock};

  Result<std::vector<host_resources::change::ChangeSet>> plan(bool apply, bool teardown = false) {
    // The resource takes teardown first and apply second, the reverse of this helper's order.
    return resource.plan(teardown, apply, {});
  }
};

TEST_F(Genesis, PlansFromTheStampAlone) {
  const struct {
    std::optional<std::string> stamp;
    ChangeKind kind;
    std::string value;
  } cases[] = {
      {std::nullopt, ChangeKind::Create, "single / ssd"},
      {"730\n", ChangeKind::Noop, "configured"},
  };
  for (const auto& c : cases) {
    zone->files.clear();
    // The stamp is accepted with its trailing newline.
    if (c.stamp) zone->files["/data/version"] = *c.stamp;
    const auto sets = plan(false).take();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].id, "fdb-genesis:corvel-fdb0");
    ASSERT_EQ(sets[0].changes.size(), 1u);
    EXPECT_EQ(sets[0].changes[0].field, "database");
    EXPECT_EQ(sets[0].changes[0].kind, c.kind);
    // A creation describes what will be, in `after`; an unchanged database describes what is, in
    // `before`.
    EXPECT_EQ(c.kind == ChangeKind::Create ? sets[0].changes[0].after : sets[0].changes[0].before,
              c.value);
  }
  EXPECT_TRUE(zone->did.empty());

  // An unknown stamp stops even an applying run before it asks for the status, as the data may
  // belong to another format.
  zone->files["/data/version"] = "731";
  EXPECT_EQ(plan(true).error().joined(),
            "refusing FDB genesis in corvel-fdb0: /data/version contains \"731\", expected 730");
  EXPECT_TRUE(zone->did.empty());
}

TEST_F(Genesis, TeardownPreservesTheDatabaseWithoutLooking) {
  // Zero makes each lookup count and fail, so the untouched counter below proves that teardown
  // never looked for the zone.
  zone->vanishes_after = 0;
  const auto sets = plan(true, true).take();
  EXPECT_EQ(sets[0].changes[0].before, "preserved until the FDB zone is removed");
  EXPECT_EQ(zone->lookups, 0);
}

TEST_F(Genesis, AnAvailableDatabaseIsNeverCreatedAgain) {
  // The marker would permit creation; it is the status, which reports healthy replication, that
  // prevents it.
  zone->files["/data/fdb-genesis.pending"] = "730\n";
  zone->statuses = {"Replication health - Fully Replicated"};
  ASSERT_TRUE(plan(true));
  EXPECT_THAT(zone->did, ElementsAre("status minimal (2)", "consume", "stamp"));
}

TEST_F(Genesis, CreatesOnceThenWaitsForTheDatabase) {
  zone->files["/data/fdb-genesis.pending"] = "730";
  // The first answer leads to the creation, and the other two are used up by the wait after it.
  zone->statuses = {"unavailable", "unavailable", "The database is available."};
  // An error saying that the database exists counts as created, so a run that was interrupted
  // after the creation can go on to wait and stamp.
  zone->create_answer = "ERROR: Database already exists!";
  ASSERT_TRUE(plan(true));
  EXPECT_THAT(zone->did,
              ElementsAre("status minimal (2)", "configure new single ssd (30)",
                          "status minimal (2)", "status minimal (2)", "consume", "stamp"));
}

TEST_F(Genesis, RefusesWithoutTheZonesAuthorization) {
  // A marker with the wrong content is refused at once, whereas a missing one is waited for, since
  // the zone may still write it.
  zone->files["/data/fdb-genesis.pending"] = "1";
  EXPECT_EQ(plan(true).error().joined(),
            "refusing FDB genesis in corvel-fdb0: /data/fdb-genesis.pending contains \"1\", "
            "expected 730; a missing /data/version alone is not authority to run \"configure new "
            "single ssd\"");
  EXPECT_TRUE(zone->did.empty());

  zone->files.clear();
  const auto waited = plan(true).error().joined();
  EXPECT_THAT(waited, HasSubstr("timed out waiting for FDB genesis authorization in corvel-fdb0: "
                                "/data/fdb-genesis.pending was not created"));
  EXPECT_THAT(waited, HasSubstr("\nSMF service:\nmaintenance"));
  // The clock is shared with the refusal above, so exactly 30 seconds also shows that the refusal
  // didn't wait.
  EXPECT_EQ(clock.monotonic(), 30s);
  EXPECT_THAT(zone->did, ElementsAre("diagnostics"));
}

// The wait for the new database shares the deadline that began before the first status.
TEST_F(Genesis, OneDeadlineCoversCreationAndAvailability) {
  // The status stays at its default, unavailable, so the creation is reported as done but the wait
  // runs out.
  zone->files["/data/fdb-genesis.pending"] = "730";
  const auto failed = plan(true).error().joined();
  EXPECT_THAT(failed, HasSubstr(fmt::format(
                          "FoundationDB was created but did not become available in zone {}: "
                          "The database is unavailable\nSMF service:",
                          *zone->uuid)));
  EXPECT_EQ(clock.monotonic(), 120s);
  // The creation isn't repeated while waiting, however long the database stays unavailable.
  EXPECT_EQ(std::count(zone->did.begin(), zone->did.end(), "configure new single ssd (30)"), 1);
  EXPECT_THAT(zone->did, Not(::testing::Contains("stamp")));

  // This error doesn't say that the database exists, so the creation never counts as done and the
  // message changes from not becoming available to not being created.
  zone->create_answer = "ERROR: coordinators unreachable";
  EXPECT_THAT(plan(true).error().joined(),
              HasSubstr("timed out creating the FoundationDB database in zone"));
}

TEST_F(Genesis, AZoneThatVanishesBeforeGenesisIsNamed) {
  zone->vanishes_after = 1;
  EXPECT_EQ(plan(true).error().joined(), "FDB genesis zone \"corvel-fdb0\" disappeared");
}

}  // namespace
}  // namespace corveladm::setup
