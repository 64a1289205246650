#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

Frame::Frame(Clock& clock, RandomSource random)
    : clock_(clock), random_(std::move(random)), seeds_(random_), hooks_(seeds_), state_(seeds_) {}

Uuid Frame::random_uuid() const {
  return Uuid::from_digest(random_(16), 4);
}

std::optional<Error> Frame::enter(const Hooks& hooks) {
  if (hooks.wait) hooks_.wait(hooks.name, clock_);
  if (hooks.fault) return hooks_.fault(hooks.name);
  return std::nullopt;
}

void Frame::seed(const std::function<void(Inner&)>& edit) {
  auto guard = state_.write();
  edit(*guard);
}

void Frame::inspect(const std::function<void(const Inner&)>& read) {
  auto guard = state_.read();
  read(*guard);
}

}  // namespace corvel::store::mem
