// The pace of the device grant: how often to ask, how to back off, and when to give up.
#pragma once

#include <functional>
#include <string>

#include "corvel-base/clock.hpp"
#include "identity-oauth/grants.hpp"

namespace corvel::oauth {

struct DevicePollPolicy {
  /// The wait before each poll, the first included.
  Duration interval;
  /// What each "slow_down" adds to the interval, up to `max_interval`.
  Duration slow_down_step;
  Duration max_interval;
  /// The life of the device code, counted from the start of the wait.
  Duration expires_in;

  static DevicePollPolicy from_grant(const DeviceAuthorizationResponse& grant);
};

/// The typed cause of a wait that ended without tokens although no request failed.
struct DevicePollError {
  enum class Kind { Denied, Expired };

  Kind kind;

  std::string message() const;
};

/// One request to the token endpoint, which may take no longer than `limit`.
using DevicePoll = std::function<Result<TokenGrantResponse>(Duration limit)>;

/// The loop behind `OAuthClient::wait_for_device_token`.
Result<TokenGrantResponse> poll_until_decided(const DevicePollPolicy& policy, Clock& clock,
                                              const DevicePoll& poll);

}  // namespace corvel::oauth
