/*
 * Runs the device polling loop on a manual clock, so that waits can be compared exactly. Each
 * table row scripts the answers to the polls; the test then checks the pause before each poll, the
 * limit handed to it, the outcome, and that no sleep comes after the last poll.
 */
#include "identity-oauth/device_poll.hpp"

#include <gtest/gtest.h>

#include "identity-oauth/error.hpp"

namespace corvel::oauth {
namespace {

Error refusal(OAuthErrorCode code) {
  return Error::of(OAuthError{.kind = OAuthError::Kind::OAuth, .body = {code}});
}

Error rate_limit(std::optional<uint64_t> wait) {
  return Error::of(OAuthError{.kind = OAuthError::Kind::RateLimited, .retry_after = wait});
}

struct Case {
  std::optional<uint32_t> interval;
  int64_t expires_in;
  /// In turn; after them come the tokens.
  std::vector<Error> answers;
  /// The seconds before each poll.
  std::vector<int64_t> waits;
  std::string outcome = "tokens";
};

TEST(DevicePoll, KeepsThePaceThatTheProviderAsksFor) {
  using enum OAuthErrorCode;
  const Error pending = refusal(AuthorizationPending);
  const Error slow = refusal(SlowDown);
  const Error broken =
      Error::of(OAuthError{.kind = OAuthError::Kind::UnexpectedResponse, .status = 502});
  const std::string expired = "the device authorization expired";

  // A missing interval means 5 seconds, and 0 becomes 1. Each `slow` adds 5 up to 30, so 15 grows
  // to 20, 25 and 30, while a starting 40 stays. A rate limit stretches only the next wait and
  // never shortens it: 60 is obeyed once, 2 still gives 5. With a lifetime of 15, polls come at 5
  // and 10; the next would fall on the deadline, so the loop ends at once.
  const Case cases[] = {
      {{}, 600, {pending}, {5, 5}},
      {0, INT64_MAX, {pending}, {1, 1}},
      {15, 600, {slow, pending, slow, slow, slow}, {15, 20, 20, 25, 30, 30}},
      {40, 600, {slow}, {40, 40}},
      {5, 600, {rate_limit(60), pending, rate_limit(2), rate_limit({})}, {5, 60, 5, 5, 5}},
      {5, 600, {rate_limit(UINT64_MAX)}, {5}, expired},
      {5, 15, {pending, pending}, {5, 5}, expired},
      {5, -5, {}, {}, expired},
      {5, 600, {refusal(ExpiredToken)}, {5}, expired},
      {5, 600, {refusal(AccessDenied)}, {5}, "the device authorization was denied"},
      {5, 600, {refusal(InvalidGrant)}, {5}, "oauth error: invalid_grant"},
      {5, 600, {broken}, {5}, "unexpected response (502): "},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(&each - cases);
    const auto policy =
        DevicePollPolicy::from_grant({.expires_in = each.expires_in, .interval = each.interval});

    ManualClock clock;
    Duration last_poll{};
    std::vector<int64_t> waits;
    const auto tokens =
        poll_until_decided(policy, clock, [&](Duration limit) -> Result<TokenGrantResponse> {
          // The limit is the lifetime still left, so a hanging poll cannot outlast the
          // authorization.
          EXPECT_EQ(limit, policy.expires_in - clock.monotonic());
          waits.push_back(whole_seconds(clock.monotonic() - last_poll));
          last_poll = clock.monotonic();
          if (waits.size() > each.answers.size()) return TokenGrantResponse{};
          return each.answers[waits.size() - 1];
        });

    EXPECT_EQ(tokens ? "tokens" : tokens.error().message(), each.outcome);
    EXPECT_EQ(waits, each.waits);
    EXPECT_EQ(clock.monotonic(), last_poll) << "slept without a poll to follow";
  }
}

}  // namespace
}  // namespace corvel::oauth
