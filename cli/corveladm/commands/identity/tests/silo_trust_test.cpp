/*
 * Checks how a new silo binding is merged into the stored value, which values are refused and with
 * what message, and how the locked write behaves. The compose tests work on plain strings in
 * tables of rows. The run tests go through FakeZone, which keeps entries in a map but takes a real
 * lock file, so that holding the lock can be observed from a second attempt to take it. The hook
 * and the override in FakeZone let a test step in at the first read and after the write.
 */
#include "corveladm/commands/identity/silo_trust.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "corvel-base/file.hpp"

namespace corveladm {
namespace {

// These are in lower case with hyphens, which is the written form, so pair() over them can serve
// both as input and as the exact text expected back.
constexpr std::string_view S1 = "11111111-1111-4111-8111-111111111111";
constexpr std::string_view S2 = "22222222-2222-4222-8222-222222222222";
constexpr std::string_view R1 = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
constexpr std::string_view R2 = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";
constexpr std::string_view R3 = "cccccccc-cccc-4ccc-8ccc-cccccccccccc";

std::string pair(std::string_view silo, std::string_view realm) {
  return fmt::format("{}={}", silo, realm);
}

TEST(ComposeSiloRealms, BindsReplacesAndRewritesInWrittenForm) {
  struct Row {
    std::string current;
    std::string_view silo, realm;
    std::string want;
  };
  // An empty value and one of separators alone both hold no entries, so the result is just the new
  // pair. In the last row the no-break space U+00A0 separates two entries as a comma would, and
  // the braced and the urn:uuid: upper-case forms are both read as uuids.
  const Row rows[] = {
      {"", S1, R1, pair(S1, R1)},
      {" , ,\t", S1, R1, pair(S1, R1)},
      {pair(S1, R1), S2, R2, pair(S1, R1) + "," + pair(S2, R2)},
      // The silo's entry is replaced in place; a second one of it, or one without "=", goes.
      {pair(S1, R3) + "," + pair(S2, R2), S1, R1, pair(S1, R1) + "," + pair(S2, R2)},
      {pair(S2, R2) + "," + std::string(S1) + "," + pair(S1, R3), S1, R1,
       pair(S2, R2) + "," + pair(S1, R1)},
      // Other forms of the same bindings come back in the written form.
      {"{22222222-2222-4222-8222-222222222222}=urn:uuid:BBBBBBBB-BBBB-4BBB-8BBB-"
       "BBBBBBBBBBBB\u00a0" +
           pair(S1, R1),
       S1, R1, pair(S2, R2) + "," + pair(S1, R1)},
  };
  for (const auto& row : rows) {
    const auto got = compose_silo_realms(row.current, row.silo, row.realm);
    ASSERT_TRUE(got) << row.current << ": " << got.error().joined();
    EXPECT_EQ(*got, row.want) << row.current;
  }
}

TEST(ComposeSiloRealms, RefusesWhatCorveldWouldNotStartOn) {
  struct Row {
    std::string current;
    std::string_view silo, realm;
    std::string want;
  };
  // A refusal can come from the new pair, from a clash between it and the value, or from the value
  // alone. In the third row S1 and R1 are fine, but S2 is already bound to both R2 and R3. In the
  // fifth the cut is at the first "=", so the realm half is R2 followed by "=x", which is no uuid.
  const Row rows[] = {
      {pair(S2, R2), S1, "00000000-0000-4000-8000-000000000000",
       "realm 00000000-0000-4000-8000-000000000000 is the System realm"},
      {pair(S2, R1), S1, R1,
       fmt::format("realm {} would be bound to silo {} and to silo {}.", R1, S2, S1)},
      {pair(S2, R2) + "," + pair(S2, R3), S1, R1,
       fmt::format("silo {} would be bound to realm {} and to realm {}.", S2, R2, R3)},
      {std::string(S2), S1, R1,
       fmt::format("corvel:duzazadov_silo_realms already holds \"{}\", and writing", S2)},
      {pair(S2, R2) + "=x", S1, R1, "corvel:duzazadov_silo_realms already holds"},
      {"", "nope", R1, "silo \"nope\" is not a uuid"},
  };
  for (const auto& row : rows) {
    const auto got = compose_silo_realms(row.current, row.silo, row.realm);
    ASSERT_FALSE(got) << row.current << " gave " << *got;
    // rfind from position 0 can match only at the start, so `want` is a prefix and a row may leave
    // out the rest of the message.
    EXPECT_EQ(got.error().message().rfind(row.want, 0), 0u) << got.error().joined();
  }
}

TEST(SiloRealmEntry, SplitsAtTheFirstEqualsAndRefusesInOrder) {
  const auto entries = silo_realm_entries(fmt::format("a,{}=,{}", S1, pair(S1, R1)));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].binding().error().message(), "\"a\" is not silo_uuid=realm_uuid");
  // "S1=" has an empty realm, while "a" has no "=" and so no realm at all; that difference selects
  // between the two messages.
  EXPECT_EQ(entries[1].realm, "");
  EXPECT_EQ(entries[1].binding().error().message(),
            fmt::format("the realm half of \"{}=\" is not a uuid", S1));
  EXPECT_TRUE(entries[2].binding());
}

/// A zone in memory whose lock is a real one in a temporary folder, and which can take a
/// stranger's write the moment it is first read.
struct FakeZone final : ZoneConfig {
  TempDir dir = TempDir::create().value();
  quarn::JsonMap metadata;
  std::function<void()> on_first_read;
  // Set by the first write_held and not cleared again. It marks that a write has happened, not
  // that the lock is held now.
  bool held = false;
  std::optional<std::string> read_back_override;

  Result<std::optional<std::string>> read(std::string_view key) override {
    // The exchange empties the hook before it is called, so it runs once even if it were to read
    // the zone itself.
    if (on_first_read) std::exchange(on_first_read, nullptr)();
    // The override is served only after a write, so the read that composes the new value still
    // sees the map.
    if (key == SILO_REALMS_KEY && read_back_override && held) return read_back_override;
    const auto* value = metadata.find(key);
    if (!value || !value->as_string()) return std::nullopt;
    return std::string(*value->as_string());
  }
  Result<> write(const quarn::JsonMap& entries) override {
    // Keeps the lock until write_held has returned. A caller that already holds the lock goes to
    // write_held directly.
    auto lock = TRY(this->lock());
    return write_held(entries);
  }
  Result<quarn::ZoneLock> lock() override {
    return quarn::ZoneLock::acquire_path(dir.path() / "zone.lock");
  }
  Result<> write_held(const quarn::JsonMap& entries) override {
    held = true;
    for (const auto& [key, value] : entries) metadata.set(key, value);
    return {};
  }
};

TEST(RunSetSiloTrust, HoldsTheLockFromTheReadToTheWrite) {
  FakeZone zone;
  zone.metadata.set(ISSUER_URL_KEY, std::string("https://id.example"));
  // Another writer that arrives once the read has begun must wait for the lock.
  zone.on_first_read = [&] {
    // The hook runs inside the first read, so a failed attempt here shows that the lock was taken
    // before reading and not just before writing.
    EXPECT_FALSE(quarn::ZoneLock::try_acquire_path(zone.dir.path() / "zone.lock"));
  };
  const auto set = run_set_silo_trust(zone, S1, R1);
  ASSERT_TRUE(set) << set.error().joined();
  EXPECT_TRUE(set->written);
  EXPECT_EQ(set->trust.realms, pair(S1, R1));
  EXPECT_EQ(set->trust.issuer, "https://id.example");

  // The pair is already bound, so the second run has nothing to change and reports that it wrote
  // nothing.
  const auto again = run_set_silo_trust(zone, S1, R1);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->written);
}

TEST(RunSetSiloTrust, AReadBackThatDiffersIsAFailure) {
  FakeZone zone;
  // No metadata is set, so composing succeeds and the write goes through; only the read that
  // follows it returns this text.
  zone.read_back_override = "something else";
  const auto set = run_set_silo_trust(zone, S1, R1);
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().message(),
            "the corveld zone accepted the write but holds the value \"something else\", so the "
            "binding is not in place");
}

}  // namespace
}  // namespace corveladm
