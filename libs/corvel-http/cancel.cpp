/*
 * Swaps a per-thread token as scopes open and close, so scopes must end in reverse order on their
 * own thread.
 */
#include "corvel-http/cancel.hpp"

#include <utility>

namespace corvel::http {
namespace {

thread_local std::stop_token innermost;

}  // namespace

CancelScope::CancelScope(std::stop_token token)
    : outer_(std::exchange(innermost, std::move(token))) {}

CancelScope::~CancelScope() {
  innermost = std::move(outer_);
}

const std::stop_token& CancelScope::current() {
  return innermost;
}

}  // namespace corvel::http
