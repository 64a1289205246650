/*
 * Holds the process-wide request timeout and the summary of the latest request, each behind its
 * own mutex. The hook applies the first to a request and records the second.
 */
#include "corvel-client-core/hooks.hpp"

#include <mutex>

#include "corvel-base/lasting.hpp"
#include "corvel-http/request.hpp"

namespace corvel::client {
namespace {

template <class T>
class Shared {
 public:
  // Returns a copy, so the caller reads it without holding the lock.
  std::optional<T> get() const {
    std::scoped_lock lock(mutex_);
    return value_;
  }

  void set(std::optional<T> value) {
    std::scoped_lock lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mutex_;
  std::optional<T> value_;
};

constinit Shared<Duration> TIMEOUT;
constinit Lasting<Shared<LastRequest>> LAST_REQUEST;

}  // namespace

void set_request_timeout(std::optional<Duration> timeout) {
  TIMEOUT.set(timeout);
}

std::optional<Duration> request_timeout() {
  return TIMEOUT.get();
}

http::FetchLimits fetch_limits(std::optional<Duration> own) {
  const auto flag = request_timeout();
  // The caller's own limit wins only when strictly shorter: 5s against a flag of 30s gives 5s and
  // Fixed, while 30s against 30s gives Flag.
  if (own && (!flag || *own < *flag)) return {.timeout = own, .origin = http::LimitOrigin::Fixed};
  return {.timeout = flag, .origin = http::LimitOrigin::Flag};
}

void record_request(LastRequest request) {
  LAST_REQUEST->set(std::move(request));
}

std::optional<LastRequest> last_request() {
  return LAST_REQUEST->get();
}

void pre_request_hook(http::Request& request, const LastRequest& summary) {
  // A set timeout replaces the request's own, even a shorter one; without it the request keeps
  // what it had.
  if (auto timeout = request_timeout()) request.timeout = timeout;
  record_request(summary);
}

}  // namespace corvel::client
