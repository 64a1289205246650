#include "corveld-store/mem/core/counted_lock.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace corvel::store::mem {
namespace {

void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

#ifndef NDEBUG
thread_local std::vector<const FairLock*> held_here;
#endif

}  // namespace

void FairLock::note_held() {
#ifndef NDEBUG
  if (std::ranges::find(held_here, this) != held_here.end()) {
    std::fputs("store lock taken again by the thread that holds it: it would never be granted\n",
               stderr);
    std::abort();
  }
  held_here.push_back(this);
#endif
}

void FairLock::note_released() {
#ifndef NDEBUG
  if (const auto at = std::ranges::find(held_here, this); at != held_here.end()) {
    held_here.erase(at);
  }
#endif
}

void FairLock::acquire(bool exclusive) {
  note_held();
  std::unique_lock lock(mutex_);
  const bool free_now = exclusive ? !writer_ && readers_ == 0 : !writer_;
  if (head_ == nullptr && free_now) {
    if (exclusive) {
      writer_ = true;
    } else {
      ++readers_;
    }
    return;
  }

  Waiter waiter{exclusive};
  (tail_ ? tail_->next : head_) = &waiter;
  tail_ = &waiter;
  lock.unlock();

  for (int i = 0; i < SPINS && !waiter.granted.load(std::memory_order_acquire); ++i) pause();
  // Even when the spin saw the grant, the mutex is taken once more: the granting thread may still
  // be signalling this waiter's condition, which lives on this stack.
  lock.lock();
  waiter.wake.wait(lock, [&] { return waiter.granted.load(std::memory_order_relaxed); });
}

void FairLock::unlock_shared() {
  note_released();
  const std::scoped_lock lock(mutex_);
  if (--readers_ == 0) grant_waiting();
}

void FairLock::unlock() {
  note_released();
  const std::scoped_lock lock(mutex_);
  writer_ = false;
  grant_waiting();
}

size_t FairLock::waiting() {
  const std::scoped_lock lock(mutex_);
  size_t count = 0;
  for (const Waiter* next = head_; next != nullptr; next = next->next) ++count;
  return count;
}

void FairLock::grant_waiting() {
  while (head_ != nullptr && !writer_) {
    Waiter* next = head_;
    if (next->exclusive) {
      if (readers_ != 0) return;
      writer_ = true;
    } else {
      ++readers_;
    }
    head_ = next->next;
    if (head_ == nullptr) tail_ = nullptr;
    next->granted.store(true, std::memory_order_release);
    next->wake.notify_one();
  }
}

}  // namespace corvel::store::mem
