#include "identity-oauth/device_poll.hpp"

#include <algorithm>

#include "identity-oauth/error.hpp"

namespace corvel::oauth {
namespace {

constexpr uint32_t DEFAULT_INTERVAL_SECONDS = 5;
constexpr Duration SLOW_DOWN_STEP = 5s;
constexpr Duration LONGEST_SLOWED_INTERVAL = 30s;

Error ended(DevicePollError::Kind kind) {
  return Error::of(DevicePollError{kind});
}

/// The waits between polls, as the provider's answers shape them.
class Pace {
 public:
  explicit Pace(const DevicePollPolicy& policy)
      : policy_(policy), interval_(std::min(policy.interval, policy.max_interval)) {}

  Duration interval() const { return interval_; }

  /// The wait after a poll that gave no tokens, or the failure that ends the polling.
  Result<Duration> wait_after(const Error& answer) {
    // A rate limit holds for one wait, and the ceiling does not shorten it.
    const auto* failure = answer.find<OAuthError>();
    if (failure && failure->kind == OAuthError::Kind::RateLimited) {
      return std::max(interval_, seconds(failure->retry_after.value_or(0)));
    }

    switch (refusal_code(answer).value_or(OAuthErrorCode::Unknown)) {
      case OAuthErrorCode::AuthorizationPending:
        return interval_;
      case OAuthErrorCode::SlowDown:
        interval_ += std::min(policy_.slow_down_step, policy_.max_interval - interval_);
        return interval_;
      case OAuthErrorCode::AccessDenied:
        return ended(DevicePollError::Kind::Denied);
      case OAuthErrorCode::ExpiredToken:
        return ended(DevicePollError::Kind::Expired);
      default:
        return answer;
    }
  }

 private:
  const DevicePollPolicy& policy_;
  Duration interval_;
};

}  // namespace

DevicePollPolicy DevicePollPolicy::from_grant(const DeviceAuthorizationResponse& grant) {
  const Duration interval =
      seconds(std::max(grant.interval.value_or(DEFAULT_INTERVAL_SECONDS), 1U));
  return {.interval = interval,
          .slow_down_step = SLOW_DOWN_STEP,
          .max_interval = std::max(interval, LONGEST_SLOWED_INTERVAL),
          .expires_in = seconds(std::max<int64_t>(grant.expires_in, 0))};
}

std::string DevicePollError::message() const {
  return kind == Kind::Denied ? "the device authorization was denied"
                              : "the device authorization expired";
}

Result<TokenGrantResponse> poll_until_decided(const DevicePollPolicy& policy, Clock& clock,
                                              const DevicePoll& poll) {
  // Counted down from the lifetime, since a deadline could lie beyond the clock's range.
  const Duration start = clock.monotonic();
  const auto remaining = [&] { return policy.expires_in - (clock.monotonic() - start); };

  Pace pace(policy);
  for (Duration wait = pace.interval(); wait < remaining();) {
    clock.sleep(wait);
    const Duration limit = remaining();
    if (limit <= 0s) break;

    auto tokens = poll(limit);
    if (tokens) return tokens;
    // Whatever a poll that was cut off at the deadline reports, the code has run out.
    if (remaining() <= 0s) break;
    wait = TRY(pace.wait_after(tokens.error()));
  }
  return ended(DevicePollError::Kind::Expired);
}

}  // namespace corvel::oauth
