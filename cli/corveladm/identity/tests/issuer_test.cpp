/*
 * Tests the issuer rename from its parts up to the whole run. The first tests check the pure
 * functions that parse and format issuers, aliases and addresses, and the printed follow-ups. The
 * Rename fixture then calls run_rename with fakes for the store, the serving check, the zone and
 * the name publisher. Those that act write to one shared Log, so a test can compare the order of
 * steps across all of them, and each can be told to fail at a chosen point.
 */
#include "corveladm/identity/issuer.hpp"

#include <gtest/gtest.h>

#include "corvel-base/file.hpp"

namespace corveladm {
namespace {

const Uuid REALM = *Uuid::parse("00000000-0000-4000-8000-000000000000");
const std::string SUFFIX = "/realms/00000000-0000-4000-8000-000000000000";

// Takes a base without the realm's path and appends it, as the store's issuer URLs have it.
RealmView realm_at(std::string base, std::vector<IssuerAliasView> aliases = {}) {
  RealmView view;
  view.id = REALM;
  view.issuer_url = base + SUFFIX;
  view.issuer_aliases = std::move(aliases);
  return view;
}

TEST(IssuerValues, BaseAliasesAndLabels) {
  EXPECT_EQ(issuer_base("https://id.example:8443/a-b" + SUFFIX, REALM).value(),
            "https://id.example:8443/a-b");
  // This id ends in 0A and so belongs to another realm; an issuer is split only at its own realm's
  // path.
  EXPECT_EQ(issuer_base("https://x/realms/00000000-0000-4000-8000-00000000000A", REALM)
                .error()
                .message()
                .rfind("the store holds issuer \"https://x/realms/", 0),
            0u);
  // With nothing before the suffix the base would be empty, and that is refused, as is a base with
  // a query.
  EXPECT_NE(issuer_base(SUFFIX, REALM).error().message().find("cannot be written"),
            std::string::npos);
  EXPECT_FALSE(issuer_base("https://x/?q=1" + SUFFIX, REALM));

  // No aliases give an empty string, not an error. Otherwise each becomes base|expiry, with the
  // realm's path cut off, and commas join them in the order given.
  EXPECT_EQ(metadata_aliases({}, REALM).value(), "");
  EXPECT_EQ(metadata_aliases({{"2027-01-01T00:00:00.5+01:00", "https://a" + SUFFIX},
                              {"2027-01-02T00:00:00Z", "https://b" + SUFFIX}},
                             REALM)
                .value(),
            "https://a|2027-01-01T00:00:00.5+01:00,https://b|2027-01-02T00:00:00Z");
  EXPECT_NE(metadata_aliases({{"next week", "https://a" + SUFFIX}}, REALM)
                .error()
                .message()
                .find("cannot be written to corvel:duzazadov_issuer_aliases"),
            std::string::npos);

  // Only a single label directly below .local counts, and it comes back in lower case. `a.b.local`
  // has two labels and gives nothing.
  EXPECT_EQ(local_label("https://CONSOLE.Local/x"), "console");
  EXPECT_EQ(local_label("https://a.b.local"), std::nullopt);
  EXPECT_EQ(local_label("https://console.example"), std::nullopt);
  EXPECT_EQ(local_label("not a url"), std::nullopt);

  // The third value, if absent, must differ from an empty one: absent leaves its key out of
  // to_set, so two entries remain, one of them the empty alias list.
  ZoneMetadata absent{"a", "", std::nullopt}, empty{"a", "", ""};
  EXPECT_NE(absent, empty);
  EXPECT_EQ(absent.to_set().size(), 2u);
}

TEST(IssuerValues, TheZonesOneDhcpAddress) {
  const Uuid zone = REALM;
  // The static line is passed over and the carriage return at the end of the DHCP line is
  // tolerated.
  EXPECT_EQ(dhcp_address(zone, "static:10.1.1.4/24\ndhcp:192.168.7.20/24\r\n")->to_string(),
            "192.168.7.20");
  EXPECT_EQ(dhcp_address(zone, "dhcp:192.168.7.21\n")->to_string(), "192.168.7.21");
  // An IPv6 address does not count, even when marked dhcp.
  EXPECT_NE(dhcp_address(zone, "dhcp:fe80::1/10\n").error().message().find("no DHCP address"),
            std::string::npos);
  EXPECT_NE(dhcp_address(zone, "").error().message().find("no DHCP address"), std::string::npos);
  // Two lines are too many even when they name the same address.
  EXPECT_NE(dhcp_address(zone, "dhcp:10.0.0.1/8\ndhcp:10.0.0.1/8\n")
                .error()
                .message()
                .find("more than one DHCP address"),
            std::string::npos);
}

std::string followups(const Renamed& renamed) {
  ::testing::internal::CaptureStdout();
  print_followups(renamed);
  return ::testing::internal::GetCapturedStdout();
}

TEST(PrintFollowups, TheNamesTheWindowsAndWhatIsLeftToDo) {
  // With a previous issuer and no aliases, the old name is reported as dead at once.
  EXPECT_EQ(followups({"https://new", {}, "https://old", true}),
            "issuer moved\n"
            "   from   https://old\n"
            "   to     https://new\n"
            "   https://old was retired at once: every token bearing it is dead\n"
            "   nothing but the current issuer is accepted now\n"
            "   the corveld zone was told and restarted\n"
            "\n"
            "still yours to do:\n"
            "   \u2022  re-run `corveladm login --sso` wherever corveladm is configured\n");
  // An open window adds its expiry and a third task, for the alias list in the zone has to be
  // cleared once it closes. No previous issuer means that the store did not change.
  EXPECT_EQ(
      followups({"https://new", {{"2027-01-01T00:00:00Z", "https://old"}}, std::nullopt, false}),
      "issuer unchanged\n"
      "   the store was already serving https://new\n"
      "   still accepted on tokens already in flight:\n"
      "      https://old until 2027-01-01T00:00:00Z\n"
      "   the corveld zone already agreed; nothing was restarted\n"
      "\n"
      "still yours to do:\n"
      "   \u2022  re-run `corveladm login --sso` wherever corveladm is configured\n"
      "   \u2022  once the last window above closes, re-run this with the same name\n"
      "      to drop corvel:duzazadov_issuer_aliases from the zone\n");
}

struct Log {
  std::vector<std::string> events;
};

// A store that holds one realm. A successful rename replaces the view with one that has no
// aliases, so a grace is recorded in `renames` but never turns into an alias here.
struct FakeAdmin final : IssuerAdmin {
  Log* log;
  RealmView view = realm_at("https://old.example");
  std::vector<std::optional<uint32_t>> renames;
  bool fail_rename_back = false;

  explicit FakeAdmin(Log& l) : log(&l) {}
  Result<RealmView> realm(Uuid) override { return view; }
  Result<RealmView> rename(Uuid, std::string_view base, std::optional<uint32_t> grace) override {
    log->events.push_back(fmt::format("rename {}", base));
    // Fails only when a rename has already been recorded, so the first passes and the one that
    // should undo it does not. The attempt is logged either way.
    if (!renames.empty() && fail_rename_back) return fail("service down");
    renames.push_back(grace);
    view = realm_at(std::string(base));
    return view;
  }
};

struct FakeServed final : NameServed {
  bool serves = true;
  Result<> prove_serving(std::string_view, Uuid, std::string_view) override {
    if (!serves) return fail("not served");
    return {};
  }
};

// A zone whose metadata lives in memory.
struct FakeZone final : RenameZone {
  Log* log;
  TempDir dir = TempDir::create().value();
  quarn::JsonMap metadata;
  std::optional<std::string> host_name = "old";
  // Counts from 1; the default 0 matches no write, as the counter is raised before it is compared.
  int fail_write_number = 0;  // the n-th write fails
  int writes = 0;

  explicit FakeZone(Log& l) : log(&l) {}
  Result<std::optional<std::string>> read(std::string_view key) override {
    const auto* value = metadata.find(key);
    if (!value) return std::nullopt;
    return std::string(*value->as_string());
  }
  Result<> write(const quarn::JsonMap& entries) override { return write_held(entries); }
  // A real lock, on a file in a directory of the test's own, so that no zone is needed.
  Result<quarn::ZoneLock> lock() override {
    return quarn::ZoneLock::acquire_path(dir.path() / "lock");
  }
  // `write` ends here as well, so fail_write_number counts both kinds of write together.
  Result<> write_held(const quarn::JsonMap& entries) override {
    if (++writes == fail_write_number) return fail("disk full");
    for (const auto& [key, value] : entries) {
      // Probe writes are counted but not logged, which keeps the expected event lists to the
      // lasting changes.
      if (key != RENAME_PROBE_KEY) log->events.push_back(fmt::format("write {}", key));
      metadata.set(key, value);
    }
    return {};
  }
  Result<> restart() override {
    log->events.push_back("restart");
    return {};
  }
  Result<std::optional<std::string>> hostname() override { return host_name; }
  // Only logged: host_name keeps its value, so a later run would see the old name again.
  Result<> set_hostname(std::string_view label) override {
    log->events.push_back(fmt::format("hostname {}", label));
    return {};
  }
  Result<Ipv4Addr> lan_address() override { return Ipv4Addr::parse("192.168.7.20"); }
};

struct FakePublication final : Publication {
  Log* log;
  explicit FakePublication(Log& l) : log(&l) {}
  // Logging from the destructor shows when run_rename lets go of the publication, on success and
  // on failure alike.
  ~FakePublication() override { log->events.push_back("unpublish"); }
};

struct FakePublisher final : NamePublisher {
  Log* log;
  explicit FakePublisher(Log& l) : log(&l) {}
  Result<std::unique_ptr<Publication>> publish(std::string_view name, Ipv4Addr) override {
    log->events.push_back(fmt::format("publish {}", name));
    return std::unique_ptr<Publication>(std::make_unique<FakePublication>(*log));
  }
};

struct Rename : ::testing::Test {
  // Comes first because the fakes keep a pointer to it: it is built before them and destroyed
  // after them.
  Log log;
  FakeAdmin admin{log};
  FakeServed served;
  FakeZone zone{log};
  FakePublisher publisher{log};

  Result<Renamed> run(std::string_view issuer, std::optional<std::string_view> console = {}) {
    return run_rename(admin, served, zone, publisher,
                      {.issuer = issuer, .realm = REALM, .grace = 600, .console_url = console});
  }
};

TEST_F(Rename, WritesTheZoneThenRestartsItAndUnpublishesLast) {
  const auto renamed = run("  https://corvel.local//", "https://corvel.local/");
  ASSERT_TRUE(renamed) << renamed.error().joined();
  // The name is published before the store is touched and withdrawn after the restart, so it is up
  // for the whole change. The hostname is set before the restart.
  EXPECT_EQ(log.events,
            (std::vector<std::string>{
                "publish corvel.local", "rename https://corvel.local",
                "write corvel:admin_public_url", "write corvel:duzazadov_issuer_aliases",
                "write corvel:duzazadov_issuer_url", "hostname corvel", "restart", "unpublish"}));
  EXPECT_EQ(admin.renames, (std::vector<std::optional<uint32_t>>{600}));
  EXPECT_EQ(renamed->previous, "https://old.example" + SUFFIX);
  EXPECT_TRUE(renamed->restarted);
}

TEST_F(Rename, ANameThatIsNotServedChangesNothingAndUnpublishes) {
  served.serves = false;
  const auto renamed = run("https://corvel.local", "https://corvel.local");
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().message(), "not served");
  EXPECT_EQ(log.events, (std::vector<std::string>{"publish corvel.local", "unpublish"}));
  // The counter includes probe writes, so zero shows that the serving check comes even before the
  // zone is probed.
  EXPECT_EQ(zone.writes, 0);
}

TEST_F(Rename, AZoneWriteThatFailsAfterTheRenamePutsTheStoreBackWithNoGrace) {
  zone.fail_write_number = 3;  // the probe and its reset, then the metadata
  const auto renamed = run("https://new.example");
  ASSERT_FALSE(renamed);
  // The undo passes a grace of 0 and not the 600 of the first rename, so the name that was backed
  // out gets no window.
  EXPECT_EQ(admin.renames, (std::vector<std::optional<uint32_t>>{600, 0}));
  EXPECT_EQ(admin.view.issuer_url, "https://old.example" + SUFFIX);
  EXPECT_EQ(renamed.error().message(),
            "the zone's metadata could not be updated, so the store was renamed back to "
            "\"https://old.example" +
                SUFFIX + "\". Nothing is half-applied; any token minted in between is dead");
  // The last link of the chain is the root cause, which must survive under the longer message.
  EXPECT_EQ(renamed.error().chain().back(), "disk full");

  // Clearing `renames` lets the first rename pass again, and resetting the counter makes the third
  // write fail once more; this time the undo fails too.
  admin.fail_rename_back = true;
  admin.renames.clear();
  admin.view = realm_at("https://old.example");
  zone.writes = 0;
  const auto stuck = run("https://new.example");
  EXPECT_EQ(stuck.error().message().rfind(
                "the zone's metadata could not be updated AND the store could not be renamed "
                "back: service down.",
                0),
            0u);
}

TEST_F(Rename, RefusalsBeforeAnythingIsAsked) {
  // The first two have nothing left after stripping; the others hold a space and a query.
  for (const auto issuer : {"///", " ", "https://a b", "https://a?x"}) {
    const auto renamed = run(issuer);
    ASSERT_FALSE(renamed) << issuer;
    EXPECT_NE(renamed.error().message().find("cannot be written to corvel:duzazadov_issuer_url"),
              std::string::npos);
  }
  const auto mismatch = run("https://other.local", "https://console.local");
  EXPECT_EQ(mismatch.error().message().rfind("the console URL names console.local but the issuer "
                                             "names other.local",
                                             0),
            0u);
  // Covers all five runs: a bad issuer or mismatched console is refused before a name is published
  // or the store renamed.
  EXPECT_TRUE(log.events.empty());
}

TEST_F(Rename, AZoneThatAgreesIsNeitherWrittenNorRestarted) {
  // Store and zone start out in agreement on the issuer, so the console URL is the one difference
  // left.
  admin.view = realm_at("https://new.example");
  zone.metadata.set(ISSUER_URL_KEY, std::string("https://new.example"));
  zone.metadata.set(ISSUER_ALIASES_KEY, std::string(""));
  // The console URL is not in the zone yet: it is written, and the zone restarted.
  const auto first = run("https://new.example", "https://console.example");
  ASSERT_TRUE(first && first->restarted);
  log.events.clear();
  const auto again = run("https://new.example", "https://console.example");
  ASSERT_TRUE(again) << again.error().joined();
  EXPECT_FALSE(again->restarted);
  EXPECT_EQ(again->previous, std::nullopt);
  // The store is still asked to rename, even to the name it already has, but no lasting write,
  // hostname change or restart follows.
  EXPECT_EQ(log.events, (std::vector<std::string>{"rename https://new.example"}));
}

}  // namespace
}  // namespace corveladm
