// Giving up on a request from another thread, so that the thread that waits for it can be joined.
#pragma once

#include <stop_token>

namespace corvel::http {

/// While one lives, this thread's requests fail soon after `token` is asked to stop. What the
/// server has received by then is not taken back.
class CancelScope {
 public:
  explicit CancelScope(std::stop_token token);
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;
  ~CancelScope();

  /// The token of this thread's innermost scope; outside any, one that can never stop.
  static const std::stop_token& current();

 private:
  std::stop_token outer_;
};

}  // namespace corvel::http
