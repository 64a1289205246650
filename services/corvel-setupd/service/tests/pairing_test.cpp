#include "corvel-setupd/service/pairing.hpp"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "corvel-crypto/digest.hpp"

namespace corvel::setupd {
namespace {

using Kind = PairOutcome::Kind;

constexpr std::string_view CLIENT = "192.0.2.10";

std::string wrong_for(const Pairing& pairing) {
  return pairing.pin() == "000000" ? "000001" : "000000";
}

TEST(Pairing, PinsAreSixDigitsWithTheirLeadingZeros) {
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string pin = new_pin();
    ASSERT_EQ(pin.size(), 6u);
    ASSERT_EQ(pin.find_first_not_of("0123456789"), std::string::npos) << pin;
    seen.insert(pin);
  }
  EXPECT_GT(seen.size(), 1990u);
  EXPECT_TRUE(std::ranges::any_of(seen, [](const std::string& pin) { return pin[0] == '0'; }));
}

TEST(Pairing, TheRightPinPairsWithWhiteSpaceAroundItAndKeepsThePin) {
  Pairing pairing(std::nullopt);
  const std::string pin = pairing.pin();
  const auto first = pairing.try_pair(CLIENT, " \t" + pin + "\n");
  ASSERT_EQ(first.kind, Kind::Paired);
  const auto second = pairing.try_pair(CLIENT, pin);
  ASSERT_EQ(second.kind, Kind::Paired);
  EXPECT_NE(first.text, second.text);
  EXPECT_EQ(first.text.size(), 64u);
  EXPECT_EQ(pairing.pin(), pin);

  EXPECT_TRUE(pairing.is_valid(first.text));
  EXPECT_TRUE(pairing.is_valid(second.text));
  for (const std::string& refused : {first.text + " ", first.text.substr(1), std::string()})
    EXPECT_FALSE(pairing.is_valid(refused)) << refused;
  // The space that the console shows between the halves is no white space around the PIN.
  EXPECT_EQ(pairing.try_pair(CLIENT, pin.substr(0, 3) + " " + pin.substr(3)).kind, Kind::WrongPin);
}

TEST(Pairing, TheFifthWrongPinReplacesThePinAndPausesPairing) {
  ManualClock clock;
  Pairing pairing(std::nullopt, clock);
  const std::string first_pin = pairing.pin();
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(pairing.try_pair(CLIENT, wrong_for(pairing)).kind, Kind::WrongPin);
  EXPECT_EQ(pairing.pin(), first_pin);

  const auto replaced = pairing.try_pair(CLIENT, wrong_for(pairing));
  ASSERT_EQ(replaced.kind, Kind::NewPin);
  EXPECT_EQ(replaced.text, pairing.pin());
  EXPECT_EQ(replaced.retry_after_seconds, 30);

  // Paused: even the new PIN is not compared, and nothing is counted.
  clock.sleep(29s);
  const auto paused = pairing.try_pair(CLIENT, pairing.pin());
  EXPECT_EQ(paused.kind, Kind::Paused);
  EXPECT_EQ(paused.retry_after_seconds, 1);
  clock.sleep(1s);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(pairing.try_pair(CLIENT, wrong_for(pairing)).kind, Kind::WrongPin);

  // Each further replacement doubles the pause.
  EXPECT_EQ(pairing.try_pair(CLIENT, wrong_for(pairing)).retry_after_seconds, 60);
  clock.sleep(60s);
  ASSERT_EQ(pairing.try_pair(CLIENT, pairing.pin()).kind, Kind::Paired);

  // A success starts the count and the pauses over.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(pairing.try_pair(CLIENT, wrong_for(pairing)).kind, Kind::WrongPin);
  EXPECT_EQ(pairing.try_pair(CLIENT, wrong_for(pairing)).retry_after_seconds, 30);
}

TEST(Pairing, AClientsWrongPinsPauseThatClientAlone) {
  ManualClock clock;
  Pairing pairing(std::nullopt, clock);
  const std::string attacker = "192.0.2.66";
  for (int i = 0; i < 5; ++i) pairing.try_pair(attacker, wrong_for(pairing));
  EXPECT_EQ(pairing.try_pair(attacker, pairing.pin()).kind, Kind::Paused);

  // The operator's own wrong PINs count apart from the attacker's, and the newest PIN pairs.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(pairing.try_pair(CLIENT, wrong_for(pairing)).kind, Kind::WrongPin);
  ASSERT_EQ(pairing.try_pair(CLIENT, pairing.pin()).kind, Kind::Paired);

  // Another client's pairing leaves the attacker's pauses growing.
  clock.sleep(30s);
  for (int i = 0; i < 4; ++i) pairing.try_pair(attacker, wrong_for(pairing));
  EXPECT_EQ(pairing.try_pair(attacker, wrong_for(pairing)).retry_after_seconds, 60);
}

TEST(Pairing, AtMostSixtyWrongPinsAnHourAreComparedFromAllClients) {
  ManualClock clock;
  Pairing pairing(std::nullopt, clock);
  for (int client = 0; client < 12; ++client) {
    for (int i = 0; i < 5; ++i) {
      const auto outcome = pairing.try_pair(fmt::format("10.0.0.{}", client), wrong_for(pairing));
      EXPECT_EQ(outcome.pause_began, client == 11 && i == 4);
    }
    clock.sleep(1min);
  }
  // The first of the sixty came 12 minutes ago: everyone waits until it is an hour old. The
  // sixtieth began the pause, and nothing after it begins it again.
  const auto paused = pairing.try_pair("10.0.1.1", pairing.pin());
  EXPECT_EQ(paused.kind, Kind::PausedForEveryone);
  EXPECT_EQ(paused.retry_after_seconds, 48 * 60);
  EXPECT_FALSE(paused.pause_began);
  // Then the ceiling lets through as many as have grown an hour old, and no more.
  clock.sleep(48min);
  for (int client = 0; client < 5; ++client) {
    const auto outcome = pairing.try_pair(fmt::format("10.0.2.{}", client), wrong_for(pairing));
    EXPECT_EQ(outcome.kind, Kind::WrongPin);
    EXPECT_EQ(outcome.pause_began, client == 4) << "the pause began again once it had ended";
  }
  EXPECT_EQ(pairing.try_pair("10.0.1.1", pairing.pin()).kind, Kind::PausedForEveryone);
  clock.sleep(1min);
  EXPECT_EQ(pairing.try_pair("10.0.1.1", pairing.pin()).kind, Kind::Paired);
}

TEST(Pairing, TheConsoleKeyReopensPairingForAllButTheAddressesThatSentWrongPins) {
  struct Attack {
    int clients, wrong_pins_each;
    /// The pause of an attacking address once the key is pressed and it tries again.
    int64_t held_for;
  };
  // Twelve addresses that each replace the PIN, and fifteen that each stay one short of it.
  for (const auto& [clients, wrong_pins_each, held_for] :
       {Attack{12, 5, 15 * 60 - 31}, Attack{15, 4, 15 * 60}}) {
    SCOPED_TRACE(fmt::format("{} addresses, {} wrong PINs each", clients, wrong_pins_each));
    ManualClock clock;
    Pairing pairing(std::nullopt, clock);
    const auto attack = [&](int net) {
      for (int client = 0; client < clients; ++client) {
        for (int i = 0; i < wrong_pins_each; ++i)
          pairing.try_pair(fmt::format("10.0.{}.{}", net, client), wrong_for(pairing));
      }
    };
    // The operator mistyped the PIN once before the attack.
    constexpr std::string_view OPERATOR = "192.0.2.20";
    EXPECT_EQ(pairing.try_pair(OPERATOR, wrong_for(pairing)).kind, Kind::WrongPin);
    attack(0);
    EXPECT_EQ(pairing.try_pair(CLIENT, pairing.pin()).kind, Kind::PausedForEveryone);
    const std::string before = pairing.pin();
    const std::string pin = pairing.reopen();
    EXPECT_NE(pin, before);
    EXPECT_EQ(pairing.pin(), pin);

    // The addresses that shut pairing are not compared for the longest pause, or get one more
    // wrong PIN before it, so they cannot shut it again.
    clock.sleep(31s);
    attack(0);
    const auto held = pairing.try_pair("10.0.0.3", pin);
    EXPECT_EQ(held.kind, Kind::Paused);
    EXPECT_EQ(held.retry_after_seconds, held_for);
    EXPECT_EQ(pairing.pin(), pin);
    EXPECT_EQ(pairing.try_pair(OPERATOR, pin).kind, Kind::Paired);
    EXPECT_EQ(pairing.try_pair(CLIENT, pin).kind, Kind::Paired);
    // Every further wrong PIN still counts against the one ceiling.
    for (int client = 0; client < 12; ++client) {
      for (int i = 0; i < 5; ++i)
        pairing.try_pair(fmt::format("10.0.3.{}", client), wrong_for(pairing));
    }
    EXPECT_EQ(pairing.try_pair("10.0.4.1", pairing.pin()).kind, Kind::PausedForEveryone);
  }
}

TEST(Pairing, PausesDoubleUpToFifteenMinutes) {
  EXPECT_EQ(pairing_pause(1), 30s);
  EXPECT_EQ(pairing_pause(2), 60s);
  EXPECT_EQ(pairing_pause(5), 480s);
  EXPECT_EQ(pairing_pause(6), 900s);
  EXPECT_EQ(pairing_pause(40), 900s);
}

TEST(Pairing, TokensOutliveARestartAsDigestsInAPrivateFile) {
  const auto dir = TempDir::create().value();
  const Path path = dir.path() / "session-tokens";
  std::string token;
  {
    Pairing pairing(path);
    token = pairing.try_pair(CLIENT, pairing.pin()).text;
  }
  const std::string stored = read_file(path).value();
  EXPECT_EQ(stored, crypto::sha256_hex(token) + "\n");
  struct stat status{};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  Pairing restarted(path);
  EXPECT_TRUE(restarted.is_valid(token));
}

TEST(Pairing, StoredTokensLoadWithoutEmptyLinesOrCarriageReturns) {
  const auto dir = TempDir::create().value();
  const Path path = dir.path() / "session-tokens";
  ASSERT_TRUE(
      write_atomic(path, "\r\n" + crypto::sha256_hex("a") + "\r\n\n" + crypto::sha256_hex("b")));
  Pairing pairing(path);
  EXPECT_TRUE(pairing.is_valid("a"));
  EXPECT_TRUE(pairing.is_valid("b"));
  EXPECT_FALSE(pairing.is_valid("c"));
  EXPECT_FALSE(Pairing(dir.path() / "missing").is_valid("a"));
}

TEST(Pairing, PairsEvenWhenTheTokensCannotBeKept) {
  const auto dir = TempDir::create().value();
  Pairing pairing(dir.path() / "no" / "such" / "folder");
  const auto outcome = pairing.try_pair(CLIENT, pairing.pin());
  ASSERT_EQ(outcome.kind, Kind::Paired);
  EXPECT_TRUE(pairing.is_valid(outcome.text));
}

}  // namespace
}  // namespace corvel::setupd
