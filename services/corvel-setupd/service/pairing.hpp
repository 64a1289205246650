// Who may drive the install: a browser whose operator read the PIN on the console. The PIN buys a
// bearer token; only the token's SHA-256 digest is kept, in memory and in "session-tokens", so a
// browser paired before the storage restart stays paired after it.
//
// Wrong PINs are counted per client address. A client's fifth wrong PIN in a row replaces the PIN
// and pauses that client: 30 seconds, doubled with each further replacement it causes up to 15
// minutes, until it pairs. While a client is paused nothing of its is compared or counted, and
// the other clients pair as before, so nobody on the install network can shut the operator out.
// Over all clients together, at most 60 wrong PINs are compared in any hour; beyond that pairing
// pauses for everyone until the oldest of them is an hour old. That bounds a guesser with any
// number of addresses to 1,440 guesses a day, a chance under 0.15% of finding a six-digit PIN.
// The operator, who alone can reach the machine's console, ends that pause there with a key: a new
// PIN, and pairing open again, but not for the addresses that sent wrong PINs since they last
// paired. Those that replaced a PIN wait the longest pause; the others may pair, since one may be
// the operator's own after a mistyped PIN, but their next wrong PIN pauses them as long. So the
// addresses that shut pairing cannot shut it again at once, however they spread their guesses,
// while every further guess still counts against the same ceiling.
// The pauses are deadlines on the monotonic clock; nothing sleeps under the lock, which every
// token check takes too.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/clock.hpp"
#include "corvel-base/file.hpp"

namespace corvel::setupd {

struct PairOutcome {
  enum class Kind { Paired, WrongPin, NewPin, Paused, PausedForEveryone };
  Kind kind;
  /// The token when paired, the replacement PIN for `NewPin`.
  std::string text;
  /// Whole seconds, rounded up, until pairing opens again: for `NewPin` and the pauses.
  int64_t retry_after_seconds = 0;
  /// This call began a pause for everyone (with the wrong PIN that reached the ceiling, or the
  /// first refusal after it), which the console announces.
  bool pause_began = false;
};

class Pairing {
 public:
  /// Loads the digests kept in `tokens_path`; a missing or unreadable file gives none.
  explicit Pairing(std::optional<Path> tokens_path, Clock& clock = system_clock());

  std::string pin() const;
  bool is_valid(std::string_view token) const;
  /// White space around the offered PIN is ignored; `client` is the address it came from.
  PairOutcome try_pair(std::string_view client, std::string_view offered);
  /// The console's key: ends a pause for everyone and gives the new PIN.
  std::string reopen();

 private:
  std::optional<Path> tokens_path_;
  Clock& clock_;
  mutable std::mutex mutex_;
  std::string current_pin_;
  std::vector<std::string> token_digests_;
  struct Client {
    uint32_t wrong_pins = 0;
    /// PINs this client replaced since it last paired; each doubles its pause.
    uint32_t replacements = 0;
    std::optional<Duration> paused_until;
    /// Set by the console's key: the next wrong PIN pauses this client for the longest pause.
    bool on_notice = false;
  };
  /// Only a counted wrong PIN adds an entry, so the ceiling bounds their number too.
  std::map<std::string, Client, std::less<>> clients_;
  /// When each wrong PIN of the last hour was counted, oldest first.
  std::deque<Duration> recent_wrong_pins_;
  bool everyone_paused_ = false;
};

/// Six decimal digits, uniformly drawn from the system's random source.
std::string new_pin();

/// The pause after the `replacements`-th replaced PIN in a row.
Duration pairing_pause(uint32_t replacements);

}  // namespace corvel::setupd
