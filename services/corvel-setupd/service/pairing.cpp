#include "corvel-setupd/service/pairing.hpp"

#include <cstring>
#include <utility>

#include "corvel-base/log.hpp"
#include "corvel-base/random.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-crypto/digest.hpp"
#include "corvel-crypto/secrets.hpp"
#include "corvel-setupd/service/events.hpp"
#include "corvel-setupd/service/private_state.hpp"

namespace corvel::setupd {
namespace {

constexpr Logger LOG{"corvel_setupd::pairing"};
constexpr uint32_t WRONG_PINS_PER_PIN = 5;
constexpr Duration FIRST_PAUSE = 30s;
constexpr Duration LONGEST_PAUSE = 15min;
constexpr size_t WRONG_PINS_PER_WINDOW = 60;
constexpr Duration WINDOW = 1h;

std::string_view trim_unicode(std::string_view text) {
  while (!text.empty()) {
    std::string_view rest = text;
    if (!is_whitespace(pop_char(rest))) break;
    text = rest;
  }
  while (!text.empty()) {
    // The last character starts at the last byte that is not a continuation byte.
    size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::string_view last = text.substr(start);
    if (!is_whitespace(pop_char(last))) break;
    text = text.substr(0, start);
  }
  return text;
}

std::string new_token() {
  return to_hex(random_bytes(32));
}

int64_t whole_seconds_up(Duration duration) {
  return (duration + 1s - Duration(1)) / 1s;
}

}  // namespace

std::string new_pin() {
  // Rejection keeps the draw uniform: 4,294,000,000 is the largest multiple of a million in range.
  constexpr uint32_t LIMIT = 4'294'000'000u;
  uint32_t n = 0;
  do {
    const std::string bytes = random_bytes(sizeof n);
    std::memcpy(&n, bytes.data(), sizeof n);
  } while (n >= LIMIT);
  return fmt::format("{:06}", n % 1'000'000);
}

Duration pairing_pause(uint32_t replacements) {
  Duration pause = FIRST_PAUSE;
  for (uint32_t i = 1; i < replacements && pause < LONGEST_PAUSE; ++i) pause *= 2;
  return std::min(pause, LONGEST_PAUSE);
}

Pairing::Pairing(std::optional<Path> tokens_path, Clock& clock)
    : tokens_path_(std::move(tokens_path)), clock_(clock), current_pin_(new_pin()) {
  if (!tokens_path_) return;
  const auto text = read_file(*tokens_path_);
  if (!text || !is_valid_utf8(*text)) return;
  for (std::string_view line : log_lines(*text)) {
    if (!line.empty()) token_digests_.emplace_back(line);
  }
}

std::string Pairing::pin() const {
  std::lock_guard lock(mutex_);
  return current_pin_;
}

bool Pairing::is_valid(std::string_view token) const {
  const std::string digest = crypto::sha256_hex(token);
  std::lock_guard lock(mutex_);
  for (const std::string& kept : token_digests_) {
    if (crypto::constant_time_equal(kept, digest)) return true;
  }
  return false;
}

PairOutcome Pairing::try_pair(std::string_view client, std::string_view offered) {
  std::lock_guard lock(mutex_);
  const Duration now = clock_.monotonic();
  const auto found = clients_.find(client);
  if (found != clients_.end() && found->second.paused_until) {
    if (now < *found->second.paused_until) {
      return {.kind = PairOutcome::Kind::Paused,
              .retry_after_seconds = whole_seconds_up(*found->second.paused_until - now)};
    }
    found->second.paused_until.reset();
  }
  while (!recent_wrong_pins_.empty() && recent_wrong_pins_.front() + WINDOW <= now)
    recent_wrong_pins_.pop_front();
  if (recent_wrong_pins_.size() >= WRONG_PINS_PER_WINDOW) {
    const bool began = !std::exchange(everyone_paused_, true);
    return {.kind = PairOutcome::Kind::PausedForEveryone,
            .retry_after_seconds = whole_seconds_up(recent_wrong_pins_.front() + WINDOW - now),
            .pause_began = began};
  }
  everyone_paused_ = false;

  if (crypto::constant_time_equal(trim_unicode(offered), current_pin_)) {
    if (found != clients_.end()) clients_.erase(found);
    std::string token = new_token();
    token_digests_.push_back(crypto::sha256_hex(token));
    if (tokens_path_) {
      std::string text;
      for (const std::string& digest : token_digests_) text += digest + "\n";
      if (auto kept = write_private(*tokens_path_, text); !kept)
        LOG.warn("cannot keep pairing across a restart: {}", kept.error().joined());
    }
    return {.kind = PairOutcome::Kind::Paired, .text = std::move(token)};
  }

  recent_wrong_pins_.push_back(now);
  // The wrong PIN that reaches the ceiling begins the pause, and the console says so at once.
  const bool began =
      recent_wrong_pins_.size() >= WRONG_PINS_PER_WINDOW && !std::exchange(everyone_paused_, true);
  Client& counted =
      found != clients_.end() ? found->second : clients_.emplace(client, Client{}).first->second;
  if (std::exchange(counted.on_notice, false)) {
    // Its guesses were part of what shut pairing: one more, and it waits the longest pause.
    counted.wrong_pins = 0;
    counted.paused_until = now + LONGEST_PAUSE;
    return {.kind = PairOutcome::Kind::Paused,
            .retry_after_seconds = whole_seconds_up(LONGEST_PAUSE),
            .pause_began = began};
  }
  if (++counted.wrong_pins < WRONG_PINS_PER_PIN)
    return {.kind = PairOutcome::Kind::WrongPin, .pause_began = began};
  counted.wrong_pins = 0;
  current_pin_ = new_pin();
  const Duration pause = pairing_pause(++counted.replacements);
  counted.paused_until = now + pause;
  return {.kind = PairOutcome::Kind::NewPin,
          .text = current_pin_,
          .retry_after_seconds = whole_seconds_up(pause),
          .pause_began = began};
}

std::string Pairing::reopen() {
  std::lock_guard lock(mutex_);
  const Duration now = clock_.monotonic();
  recent_wrong_pins_.clear();
  everyone_paused_ = false;
  // Every address here has sent a wrong PIN since it last paired. One that replaced a PIN is not
  // compared for the longest pause; any other may still be the operator's, with a mistyped PIN,
  // so it may pair with the new one, but its next wrong PIN pauses it as long.
  for (auto& [address, client] : clients_) {
    client.wrong_pins = 0;
    if (client.replacements > 0) {
      client.paused_until = now + LONGEST_PAUSE;
    } else {
      client.on_notice = true;
    }
  }
  current_pin_ = new_pin();
  return current_pin_;
}

}  // namespace corvel::setupd
