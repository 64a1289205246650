/*
 * Runs the parts of an operation that need no template: the hooks ahead of the lock, the checked
 * mode's verdict on a body, and direct access to the state. `change` calls `enter` first, `verify`
 * while it still holds the write lock, and `broken_body` after the release. `seed`, `inspect` and
 * `snapshot` take the lock themselves and pass by the hooks.
 */
#include "corveld-store/mem/frame.hpp"

#include <cstdio>
#include <cstdlib>

#include "corveld-store/base/store_error.hpp"

namespace corvel::store::mem {

void revision_stamp_may_change(Inner& before, const Inner& after) {
  before.revision_stamp = after.revision_stamp;
}

// Members are built in the order the header declares them, so `random_` must stay ahead of
// `seeds_`, and `seeds_` ahead of `hooks_` and `state_`.
Frame::Frame(Clock& clock, RandomSource random, FrameOptions options)
    : clock_(clock),
      random_(std::move(random)),
      options_(std::move(options)),
      seeds_(random_),
      hooks_(seeds_),
      state_(seeds_) {}

Uuid Frame::random_uuid() const {
  return Uuid::from_digest(random_(16), 4);
}

std::optional<Error> Frame::enter(const Hooks& hooks) {
  if (hooks.wait) hooks_.wait(hooks.name, clock_);
  if (hooks.fault) return hooks_.fault(hooks.name);
  return std::nullopt;
}

std::optional<std::string> Frame::verify(const Write& write, Inner before, const Inner& after,
                                         bool accepted) const {
  const std::string_view operation = write.hooks.operation;
  if (!accepted) {
    // `before` is this call's own copy, so the permitted change can be written into it.
    if (write.refusal_may_change) write.refusal_may_change(before, after);
    if (!(before == after)) return fmt::format("refused and changed the state: {}", operation);
    return std::nullopt;
  }
  if (auto checked = after.check(); !checked) {
    return fmt::format("left an index stale: {}: {}", operation, checked.error().message());
  }
  return std::nullopt;
}

Error Frame::broken_body(const std::string& why) const {
  if (options_.broken) {
    options_.broken(why);
  } else {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::abort();
  }
  return Error::of(StoreError{StoreError::Backend{why}});
}

Inner Frame::snapshot() {
  auto guard = state_.read();
  return Inner(*guard);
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
