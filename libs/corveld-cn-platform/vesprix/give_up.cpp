/*
 * Fires, splits and waits on a one-time signal built on a cancel token that the trigger and its
 * waiters share.
 */
#include "corveld-cn-platform/vesprix/give_up.hpp"

#include <cerrno>

#include <poll.h>

namespace corvel::cn_platform {

GiveUpTrigger& GiveUpTrigger::operator=(GiveUpTrigger&& other) noexcept {
  if (this != &other) {
    pull();
    token_ = std::exchange(other.token_, std::nullopt);
  }
  return *this;
}

void GiveUpTrigger::pull() {
  // The token is taken out before it is cancelled, so a later pull or the destructor finds nothing
  // left to fire.
  if (token_) std::exchange(token_, std::nullopt)->cancel();
}

GiveUp GiveUp::never() {
  return GiveUp(CancelToken());
}

void GiveUp::wait() && {
  pollfd fired{token_.fd(), POLLIN, 0};
  while (::poll(&fired, 1, -1) < 0 && errno == EINTR) {
  }
}

std::pair<GiveUp, GiveUp> GiveUp::split() && {
  return {GiveUp(token_), GiveUp(token_)};
}

std::pair<GiveUp, GiveUpTrigger> give_up_signal() {
  CancelToken token;
  return {GiveUp(token), GiveUpTrigger(token)};
}

}  // namespace corvel::cn_platform
