// The store's one lock: many readers or one writer, served strictly in the order they asked, so a
// writer that waits holds back every reader that comes after it. It counts every acquisition the
// moment it is asked for.
//
//   auto guard = state.write();
//   guard->job_queue_seq += 1;
//   guard.release();
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>

namespace corvel::store::mem {

/// The queue behind `CountedLock`. Each waiter sleeps on a condition of its own and is woken
/// alone when it reaches the head of the queue, after spinning briefly in case its turn is near.
/// In a debug build a thread that asks again for a lock it holds aborts, as it would deadlock.
class FairLock {
 public:
  FairLock() = default;
  FairLock(const FairLock&) = delete;
  FairLock& operator=(const FairLock&) = delete;

  void lock_shared() { acquire(false); }
  void unlock_shared();
  void lock() { acquire(true); }
  void unlock();

  /// Requests queued behind the holders.
  size_t waiting();

  /// How many times a waiter checks for its turn before it sleeps.
  static constexpr int SPINS = 128;

 private:
  struct Waiter {
    bool exclusive;
    std::atomic<bool> granted = false;
    std::condition_variable wake;
    Waiter* next = nullptr;
  };

  void acquire(bool exclusive);
  void grant_waiting();
  void note_held();
  void note_released();

  std::mutex mutex_;
  Waiter* head_ = nullptr;
  Waiter* tail_ = nullptr;
  uint32_t readers_ = 0;
  bool writer_ = false;
};

template <class T>
class CountedLock {
 public:
  template <bool Exclusive>
  class Guard {
   public:
    using Value = std::conditional_t<Exclusive, T, const T>;

    Guard(Guard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() { release(); }

    Value& operator*() const { return lock_->value_; }
    Value* operator->() const { return &lock_->value_; }

    /// Hands the lock to the next in the queue; the guard gives no access after it.
    void release() {
      if (!lock_) return;
      if constexpr (Exclusive) {
        lock_->lock_.unlock();
      } else {
        lock_->lock_.unlock_shared();
      }
      lock_ = nullptr;
    }

   private:
    friend class CountedLock;
    explicit Guard(CountedLock* lock) : lock_(lock) {}

    CountedLock* lock_;
  };

  template <class... Args>
  explicit CountedLock(Args&&... args) : value_(std::forward<Args>(args)...) {}

  Guard<false> read() {
    acquisitions_.fetch_add(1, std::memory_order_relaxed);
    lock_.lock_shared();
    return Guard<false>(this);
  }

  Guard<true> write() {
    acquisitions_.fetch_add(1, std::memory_order_relaxed);
    lock_.lock();
    return Guard<true>(this);
  }

  /// Acquisitions asked for since the lock was built, reads and writes together.
  uint64_t acquisitions() const { return acquisitions_.load(std::memory_order_relaxed); }
  size_t waiting() { return lock_.waiting(); }

 private:
  FairLock lock_;
  T value_;
  std::atomic<uint64_t> acquisitions_ = 0;
};

}  // namespace corvel::store::mem
