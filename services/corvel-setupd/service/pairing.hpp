// Who may drive the install: a browser whose operator read the PIN on the console. The PIN buys a
// bearer token; only the token's SHA-256 digest is kept, in memory and in "session-tokens", so a
// browser paired before the storage restart stays paired after it.
//
// Every fifth wrong PIN in a row replaces the PIN and pauses pairing: 30 seconds, doubled with each
// further replacement up to 15 minutes, until a pairing succeeds. While paused nothing is compared
// or counted, so guessing is slow whoever guesses. The pause is a deadline on the monotonic clock;
// nothing sleeps under the lock, which every token check takes too.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/clock.hpp"
#include "corvel-base/file.hpp"

namespace corvel::setupd {

struct PairOutcome {
  enum class Kind { Paired, WrongPin, NewPin, Paused };
  Kind kind;
  /// The token when paired, the replacement PIN for `NewPin`.
  std::string text;
  /// Whole seconds, rounded up, until pairing opens again: for `NewPin` and `Paused`.
  int64_t retry_after_seconds = 0;
};

class Pairing {
 public:
  /// Loads the digests kept in `tokens_path`; a missing or unreadable file gives none.
  explicit Pairing(std::optional<Path> tokens_path, Clock& clock = system_clock());

  std::string pin() const;
  bool is_valid(std::string_view token) const;
  /// White space around the offered PIN is ignored.
  PairOutcome try_pair(std::string_view offered);

 private:
  std::optional<Path> tokens_path_;
  Clock& clock_;
  mutable std::mutex mutex_;
  std::string current_pin_;
  std::vector<std::string> token_digests_;
  uint32_t wrong_pins_ = 0;
  /// PINs replaced since the last successful pairing; each doubles the pause.
  uint32_t replacements_ = 0;
  std::optional<Duration> paused_until_;
};

/// Six decimal digits, uniformly drawn from the system's random source.
std::string new_pin();

/// The pause after the `replacements`-th replaced PIN in a row.
Duration pairing_pause(uint32_t replacements);

}  // namespace corvel::setupd
