// The store's one lock: many readers or one writer, served strictly in the order they asked, so a
// writer that waits holds back every reader that comes after it. It counts every acquisition the
// moment it is asked for.
//
//   auto guard = state.write();
//   guard->job_queue_seq += 1;
//   guard.release();
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace corvel::store::mem {

/// The order behind `CountedLock`, kept by two counters of tickets. Asking takes a ticket from
/// `asked_`, releasing adds one to `done_`; a reader's ticket counts in the upper half of each
/// word and a writer's in the lower. A reader's turn comes when every writer that asked before it
/// is done (the lower halves agree), a writer's when everyone who asked before it is done (the
/// words agree). Handing the lock on is one addition: the next in line sees it while spinning.
///
/// Only the next in line spins; a waiter further back sleeps on the slot of its place in the line.
/// A release wakes only the slots of the next place, whose turn it may be, and of the place after
/// it, which is next now and spins while the next one holds; a reader that gets its turn wakes a
/// reader asleep in the place after its own, whose turn it is too. So nobody is woken to find that
/// it is not its turn, unless more waiters sleep than there are slots and two share one. The next
/// one stops spinning too when it sees no release for a while (the holder runs long, or has lost
/// its core), and sleeps until its turn.
///
/// In a debug build a thread that asks again for a lock it holds aborts, as it would deadlock.
class FairLock {
 public:
  FairLock() = default;
  /// Both counters starting at `ticket`: for tests of counters that wrap.
  explicit FairLock(uint64_t ticket) : asked_(ticket), done_(ticket) {}
  FairLock(const FairLock&) = delete;
  FairLock& operator=(const FairLock&) = delete;

  void lock_shared();
  void unlock_shared();
  void lock();
  void unlock();

  /// Requests asked for since the lock was built, granted or not.
  uint64_t requests() const { return requests_.load(std::memory_order_relaxed); }

  /// Requests queued behind the holders that have gone to sleep for their turn; one that is
  /// granted while it spins is never counted.
  size_t waiting() const { return queued_.load(std::memory_order_acquire); }

 private:
  static constexpr uint64_t READER = uint64_t{1} << 32;
  static constexpr uint64_t WRITER = 1;
  /// A power of two, so that places that wrap keep their slots.
  static constexpr uint32_t SLOTS = 64;

  /// Where the sleepers of the places that fall on it wait, and the count that wakes them.
  struct alignas(64) Slot {
    std::atomic<uint32_t> sleepers = 0;
    std::atomic<uint32_t> readers = 0;  // of the sleepers
    std::atomic<uint32_t> wakes = 0;
  };

  /// Waits until `turn(done_)`, which it stays.
  template <class Turn>
  void wait_turn(uint64_t ticket, bool reader, Turn turn);
  template <class Asleep>
  void sleep(Slot& slot, bool reader, Asleep asleep);
  void finish(uint64_t ticket);
  void wake(uint32_t place, bool readers_only = false);
  Slot& slot_of(uint32_t place) { return slots_[place % SLOTS]; }
  void note_held();
  void note_released();

  // Asking and releasing share a line: a thread that asks reads `done_` from the line it has
  // just taken, and counting the request costs nothing beside taking its ticket. A release looks
  // at the slots only when `sleeping_`, on the same line, says that someone sleeps.
  alignas(64) std::atomic<uint64_t> requests_ = 0;
  std::atomic<uint64_t> asked_ = 0;
  std::atomic<uint64_t> done_ = 0;
  std::atomic<uint32_t> sleeping_ = 0;
  alignas(64) std::atomic<size_t> queued_ = 0;
  Slot slots_[SLOTS];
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
    lock_.lock_shared();
    return Guard<false>(this);
  }

  Guard<true> write() {
    lock_.lock();
    return Guard<true>(this);
  }

  /// Acquisitions asked for since the lock was built, reads and writes together.
  uint64_t acquisitions() const { return lock_.requests(); }
  size_t waiting() const { return lock_.waiting(); }

 private:
  FairLock lock_;
  alignas(64) T value_;
};

}  // namespace corvel::store::mem
